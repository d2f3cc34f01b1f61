// The per-key decision called directly: the corrections for the last of a row of keys.
#include "engine/key_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fakes.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using Steps = std::vector<std::string>;

// Steps as "name", "name x3" (the same tap repeated), "text: ...", "press: ..."; the queued
// ones prefixed "queued ".
void render(const KeySteps& steps, const char* prefix, Steps& out) {
  std::string last;
  int times = 0;
  const auto flush = [&] {
    if (times > 0) out.push_back(prefix + last + (times > 1 ? " x" + std::to_string(times) : ""));
    times = 0;
  };
  for (const KeyStep& step : steps) {
    const std::string chars = u32_to_utf8(steps.chars(step));
    const std::string name = step.word.empty() ? chars : std::string(step.word);
    if (step.kind == KeyStep::Kind::Tap && times > 0 && name == last) {
      ++times;
      continue;
    }
    flush();
    switch (step.kind) {
      case KeyStep::Kind::Tap: last = name; times = 1; break;
      case KeyStep::Kind::Text: out.push_back(prefix + ("text: " + chars)); break;
      default: out.push_back(prefix + ("press/release: " + name)); break;
    }
  }
  flush();
}

// The steps decided for the last key; notes left out.
Steps last_answer(const std::vector<std::string>& keys, const KeySettings& settings, TypingState& state,
                  ArabicShaping& shaping) {
  Steps out;
  KeyDecision d;
  for (const std::string& name : keys) {
    const KeyEvent key = key_event_for(name);
    d.clear();
    decide_key(key, false, settings, shaping, state, d);
    out.clear();
    render(d.now, "", out);
    render(d.queued, "queued ", out);
  }
  return out;
}

Steps last_answer(const std::vector<std::string>& keys, const KeySettings& settings, TypingState& state) {
  ArabicShaping no_shaper;
  return last_answer(keys, settings, state, no_shaper);
}

TEST(KeyDecision, LaterKeysReopenARunNeutralsClosed) {
  const std::optional<std::vector<char32_t>> specials = std::vector<char32_t>{'-', '.', '/', ','};
  // The settings hold a pointer to this list and each row holds a reference to its settings, so
  // all of them have to outlive the table.
  KeySettings on;
  on.special_characters = &specials;
  KeySettings no_latin = on;
  no_latin.fix_non_right_to_left = false;
  KeySettings no_specials = on;
  no_specials.fix_special_characters = false;
  // Traced for a, b, space, c: backspace takes out the c, delete takes out the space, two rights
  // pass the two letters of the closed run, then the space and the c are typed again behind them.
  // The rights therefore equal the length of the closed run, and the deletes the number of
  // neutrals typed since.
  const Steps rejoined_after_space = {"backspace", "delete", "right x2", "text:  ", "c"};
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const KeySettings& settings;
    Steps answer;
    // Neutrals count once they are rejoined: a, b, space, c leaves a Latin run of 4. For 1, two
    // dots, 2 the old number stays closed, so only the 2 is counted and the run is 1.
    int latin_run, number_run;  // the runs open after the last key
  };
  const Case cases[] = {
      {"a second Latin word", {"a", "b", "space", "c"}, on, rejoined_after_space, 4, 0},
      {"a digit after a Latin word and a space", {"a", "b", "space", "3"}, on,
       {"backspace", "delete", "right x2", "text:  ", "3"}, 4, 0},
      {"two neutrals, in typing order", {"a", "space", "-", "space", "b"}, on,
       {"backspace", "delete x3", "right", "text:  - ", "b"}, 5, 0},
      {"nothing to reopen with Latin runs left alone", {"a", "b", "space", "c"}, no_latin, {}, 3, 0},
      {"punctuation not moved back with its setting off", {"a", "-", "b"}, no_specials, {}, 1, 0},
      {"a Hebrew letter between forgets the run", {"a", "space", "\u05e9", "space", "b"}, on, {}, 1, 0},
      {"a digit after one separator inside a number", {"1", "2", ".", "3"}, on,
       {"backspace", "delete", "right x2", "text: .", "3"}, 0, 4},
      {"two separators end the number", {"1", ".", ".", "2"}, on, {}, 0, 1},
      {"a space ends the number", {"1", "space", "2"}, on, {}, 0, 1},
      {"after Arabic, a minus sign ends the number", {"\u0628", "1", "-", "2"}, on, {}, 0, 1},
      {"after Arabic, a comma keeps it whole", {"\u0628", "1", ",", "2"}, on,
       {"backspace", "delete", "right", "text: ,", "2"}, 0, 3},
      {"a Latin letter does not reopen a number", {"1", ".", "a"}, on, {}, 1, 0},
      {"a digit after Latin letters stays in the word", {"m", "p", "3"}, on, {}, 3, 0},
      {"a closing bracket of the run stays in it", {"a", "space", "(", "b", ")"}, on, {}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs its own state, or a run left open by one row would be continued by the next.
    TypingState state;
    EXPECT_EQ(last_answer(c.keys, c.settings, state), c.answer);
    EXPECT_EQ(state.non_right_to_left_counter, c.latin_run);
    EXPECT_EQ(state.numbers_counter, c.number_run);
  }
}

// Without the Backspace, the b would rejoin the run closed by the space. Deleting the space makes
// the remembered neutrals wrong, so the b has to start a run of 1 and send nothing. The second
// call reuses the state to show this.
TEST(KeyDecision, BackspaceForgetsTheClosedRun) {
  KeySettings settings;
  TypingState state;
  last_answer({"a", "space", "backspace"}, settings, state);
  EXPECT_EQ(last_answer({"b"}, settings, state), Steps{});
  EXPECT_EQ(state.non_right_to_left_counter, 1);
}

// The whole answer is data: Arabic re-typing with its glyphs shaped, the lam-alef key re-typed at
// once, notes to be formatted later, and a missing shaper reported after what could be decided.
TEST(KeyDecision, TheAnswerCarriesTheShapedGlyphsAndTheNotes) {
  KeySettings settings;
  ArabicShaping shaping;
  shaping.shaper = std::make_shared<testing::MiniShaper>();
  {
    TypingState state;
    EXPECT_EQ(last_answer({"\u0628", "\u0645"}, settings, state, shaping),
              (Steps{"queued backspace", "queued right", "queued backspace", "queued text: \ufe91", "queued left",
                     "queued text: \ufee2", "queued left"}));
    EXPECT_EQ(state.buffer, U"\u0628\u0645");
  }
  {
    TypingState state;
    EXPECT_EQ(last_answer({"\u0628", "\u0644\u0627"}, settings, state, shaping),
              (Steps{"backspace x2", "right", "backspace", "text: \ufe91", "left", "text: \ufefc", "left"}));
    EXPECT_EQ(state.buffer, U"\u0628\u0644\u0627");
  }
  {
    TypingState state;
    KeyDecision d;
    decide_key(key_event_for("\u05e9"), false, settings, shaping, state, d);
    ASSERT_EQ(d.note_count, 1u);
    ASSERT_NE(d.notes[0].format, nullptr);
    EXPECT_EQ(d.notes[0].format(d.notes[0].a, d.notes[0].b), "Fixed hebrew char | on_new_line=False chars=1");
    Steps queued;
    render(d.queued, "", queued);
    EXPECT_EQ(queued, Steps{"left"});
  }
  {
    TypingState state;
    state.numbers_counter = 2;
    KeyDecision d;
    ArabicShaping missing;
    decide_key(key_event_for("\u0628"), false, settings, missing, state, d);
    Steps now;
    render(d.now, "", now);
    EXPECT_EQ(now, (Steps{"backspace", "home", "\u0628"})) << "the run is still closed";
    EXPECT_TRUE(d.queued.empty());
    EXPECT_EQ(d.failure, "the continuous-typing shaper is not loaded");
  }
}

}  // namespace
}  // namespace mirvane
