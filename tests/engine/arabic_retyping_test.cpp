/*
 * Feeds Arabic keys to the engine through a rig and compares the keystrokes it sends back with
 * expected traces. Letters normally queue their correction until the rig's clock moves on, while
 * the combined lam-alef key is corrected inside the press call itself. In a trace, the first
 * backspace removes the raw key, each "right" then "backspace" removes a glyph already on screen,
 * and each "left" puts the caret past the glyph just typed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using Trace = std::vector<std::string>;

// The corrections sent for the last key of `keys`.
Trace retyping_of_last(EngineRig& rig, std::vector<const char*> keys) {
  // `keys` must not be empty, since back() on an empty vector is undefined. It is a copy, so
  // popping its last key leaves the case table as it is.
  const char* last = keys.back();
  keys.pop_back();
  for (const char* k : keys) rig.press(k);
  // Drops what the earlier keys sent, so the second take returns the last key's corrections alone.
  rig.hook.take_trace();
  rig.press(last);
  return rig.hook.take_trace();
}

TEST(ArabicRetyping, ChoosesTheActionByTheWordSoFar) {
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    Trace sent;
    // Defaults to false, so only the cases about tashkeel name it.
    bool tashkeel = false;
  };
  // Worked through for beh then meem: remove the raw meem, step right and delete the isolated beh,
  // type initial beh U+FE91, then final meem U+FEE2. After a joining beh, lam-alef takes its final
  // form U+FEFC rather than U+FEFB.
  const Case cases[] = {
      {"first letter: the isolated glyph", {"\u0628"}, {"backspace", "text:\ufe8f", "left"}},
      {"next letter: the previous glyph re-joined and the new one",
       {"\u0628", "\u0645"},
       {"backspace", "right", "backspace", "text:\ufe91", "left", "text:\ufee2", "left"}},
      {"lam then alef: the lam glyph gives way to the ligature",
       {"\u0644", "\u0627"},
       {"backspace", "right", "backspace", "press:\ufefb", "release:\ufefb", "left"}},
      {"lam then alef with hamza above forms the ligature too",
       {"\u0644", "\u0623"},
       {"backspace", "right", "backspace", "press:\ufef7", "release:\ufef7", "left"}},
      {"after a joining letter, lam then alef with hamza below: its ligature, the letter not re-typed",
       {"\u0628", "\u0644", "\u0625"},
       {"backspace", "right", "backspace", "press:\ufefa", "release:\ufefa", "left"}},
      {"joined lam then alef: the ligature's final form",
       {"\u0628", "\u0644", "\u0627"},
       {"backspace", "right", "backspace", "press:\ufefc", "release:\ufefc", "left"}},
      {"tashkeel: the whole word re-typed, no ligature path",
       {"\u0644", "\u0627"},
       {"backspace", "right", "backspace", "text:\ufefb", "left"},
       true},
      {"tashkeel: each glyph on screen removed",
       {"\u0628", "\u0645", "\u0628"},
       {"backspace", "right", "backspace", "right", "backspace", "text:\ufe91", "left", "text:\ufee4", "left",
        "text:\ufe90", "left"},
       true},
      {"tashkeel after a backspace: the glyphs of the shortened word are removed",
       {"\u0628", "\u0645", "\u0628", "backspace", "\u0645"},
       {"backspace", "right", "backspace", "right", "backspace", "text:\ufe91", "left", "text:\ufee4", "left",
        "text:\ufee2", "left"},
       true},
      {"a dropped haraka: only the raw key goes",
       {"\u0628", "\u0645", "\u064e"},
       {"backspace"}},
      {"a space starts a new word", {"\u0628", "space", "\u0628"}, {"backspace", "text:\ufe8f", "left"}},
      {"a digit starts a new word", {"\u0628", "1", "\u0628"}, {"backspace", "home", "\u0628", "backspace", "text:\ufe8f", "left"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, because the engine carries the word so far from key to key.
    EngineRig rig;
    rig.settings.tashkeel_in_continuous_writing = c.tashkeel ? 1 : 0;
    // Has to be in place before the first key, as the earlier keys are shaped with it too.
    if (c.tashkeel) rig.shapers.arabic_reshaper_continuous_writing.store(std::make_shared<MiniShaper>(true));
    EXPECT_EQ(retyping_of_last(rig, c.keys), c.sent);
  }
}

TEST(ArabicRetyping, QueuedActionsKeepTheGlyphsOfTheirMoment) {
  EngineRig rig;
  LogCapture log(LogLevel::Debug);
  // Three letters before any action runs: each action still types what its letter needed.
  rig.engine.on_press(rig.hook.event("\u0628"));
  rig.engine.on_press(rig.hook.event("\u0628"));
  rig.engine.on_press(rig.hook.event("\u0645"));
  // Moving the clock on lets the three waiting corrections run, in the order their keys came.
  rig.clock.sleep_for(Clock::Millis(200));
  // The second beh is typed as final U+FE90 although meem is already in the buffer by then;
  // shaping from the latest buffer would give medial U+FE92. The third action replaces it with
  // that form.
  EXPECT_EQ(rig.hook.trace(), (Trace{"backspace", "text:\ufe8f", "left",                                     //
                                     "backspace", "right", "backspace", "text:\ufe91", "left", "text:\ufe90",  //
                                     "left",                                                                 //
                                     "backspace", "right", "backspace", "text:\ufe92", "left", "text:\ufee2",  //
                                     "left"}));
  // The buffer holds the plain letters, not the presentation forms sent to the screen.
  EXPECT_EQ(rig.state().buffer, U"\u0628\u0628\u0645");
  EXPECT_EQ(rig.state().chars_on_new_line, 3);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Fixed one char - arabic", "Fixed arabic char on windows",
                                                      "Fixed the letters  - arabic", "Fixed arabic char on windows",
                                                      "Fixed the letters  - arabic", "Fixed arabic char on windows"}));
}

TEST(ArabicRetyping, LamAlefKeyIsRetypedAtOnce) {
  {
    EngineRig rig;
    rig.engine.on_press(rig.hook.event("\u0644\u0627"));
    // Two backspaces, because this one key puts two characters, lam and alef, on screen.
    EXPECT_EQ(rig.hook.trace(), (Trace{"backspace", "backspace", "text:\ufefb", "left"}));
    EXPECT_EQ(rig.state().buffer, U"\u0644\u0627");
    EXPECT_EQ(rig.state().chars_on_new_line, 0);
  }
  {
    EngineRig rig;
    rig.press("\u0628");
    rig.hook.take_trace();
    rig.engine.on_press(rig.hook.event("\u0644\u0627"));
    // After the two raw characters, the isolated beh is removed as well, since it now joins: it
    // returns as initial U+FE91, followed by the final ligature U+FEFC.
    EXPECT_EQ(rig.hook.trace(),
              (Trace{"backspace", "backspace", "right", "backspace", "text:\ufe91", "left", "text:\ufefc", "left"}));
  }
  {
    EngineRig rig;
    // With Ctrl held the press counts as no typed text, so nothing may be sent.
    rig.hook.ctrl_held = true;
    rig.engine.on_press(rig.hook.event("\u0644\u0627"));
    EXPECT_TRUE(rig.hook.trace().empty());
  }
}

TEST(ArabicRetyping, FailuresAreLoggedAndTheLetterStaysInTheWord) {
  {
    EngineRig rig;
    LogCapture log;
    rig.shapers.arabic_reshaper_continuous_writing.store(nullptr);
    rig.press("\u0628");
    // Not even the backspace goes out, so the raw letter stays on screen.
    EXPECT_TRUE(rig.hook.trace().empty());
    EXPECT_EQ(rig.state().buffer, U"\u0628");
    EXPECT_TRUE(log.contains("shaper is not loaded"));
  }
  {
    EngineRig rig;
    LogCapture log;
    // The failing tap must end up in the log; an exception leaving on_press would fail the test.
    rig.hook.fail_taps = true;
    rig.engine.on_press(rig.hook.event("\u0644\u0627"));
    EXPECT_TRUE(log.contains("Failed to fix 2 letter arbic special key, Error: tap refused"));
  }
}

}  // namespace
}  // namespace mirvane::testing
