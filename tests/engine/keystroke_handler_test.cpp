#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/engine_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using Trace = std::vector<std::string>;

TEST(KeystrokeHandler, AnswersEachKindOfKey) {
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    Trace sent;
    // Rows that leave these out run with all three corrections on and no special-character list,
    // which selects the built-in ranges.
    bool numbers = true, special = true, non_rtl = true;
    std::optional<std::vector<char32_t>> special_list = std::nullopt;
  };
  // For 1, 2 and a Hebrew letter, the digits send nothing by themselves. The letter closes their
  // run: backspace removes it, home jumps to the line start, the letter is typed again, and left
  // puts the caret on its other side. With the run's setting off, the same letter gets just its
  // own left.
  const Case cases[] = {
      {"hebrew letter: queued left", {"\u05e9"}, {"left"}},
      {"digits, then a hebrew letter moves to the line start", {"1", "2", "\u05e9"},
       {"backspace", "home", "\u05e9", "left"}},
      {"digits stay uncorrected with fix numbers off", {"1", "2", "\u05e9"}, {"left"}, false},
      {"left-to-right run closed by a hebrew letter", {"a", "b", "\u05e9"}, {"backspace", "home", "\u05e9", "left"}},
      {"left-to-right run left open with its setting off", {"a", "\u05e9"}, {"left"}, true, true, false},
      {"a digit after a Latin letter stays in its word, closed with it", {"a", "1", "\u05e9"},
       {"backspace", "home", "\u05e9", "left"}},
      {"a digit after a space after a Latin word joins the word", {"a", "space", "1"},
       {"backspace", "home", "space", "left", "backspace", "delete", "right", "text: ", "1"}},
      {"arabic-indic digit counts as a digit", {"\u0663", "\u05e9"}, {"backspace", "home", "\u05e9", "left"}},
      {"bracket mirrored", {"("}, {"backspace", ")", "left"}},
      {"bracket not mirrored with fix special characters off, still left", {"<"}, {"left"}, true, false},
      {"thaana letter: left at once", {"\u0780"}, {"left"}},
      {"space: queued left", {"space"}, {"left"}},
      {"enter re-made at the line end", {"enter"}, {"backspace", "end", "enter"}},
      {"backspace deletes right of the caret", {"\u05e9", "backspace"}, {"left", "right", "backspace"}},
      {"delete sends nothing", {"delete"}, {}},
      {"special character moved with the built-in ranges", {"!"}, {"left"}},
      {"special character list present and empty", {"!"}, {}, true, true, true, std::vector<char32_t>{}},
      {"special character from the list", {"'"}, {"left"}, true, true, true, std::vector<char32_t>{'\''}},
      {"other two-character key only logged", {"up"}, {}},
      {"other key words only counted", {"shift", "f5", "tab"}, {}},
      {"arabic comma is not arabic script", {"\u060c"}, {}, true, true, true, std::vector<char32_t>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig per row keeps runs, buffer and trace from leaking into the next one.
    EngineRig rig;
    rig.settings.interact_with_numbers_continuous_writing = c.numbers;
    rig.settings.interact_with_special_characters_continuous_writing = c.special;
    rig.settings.interact_with_non_right_to_left_language_continuous_writing = c.non_rtl;
    rig.lists.special_characters_to_interact_continuous_writing.set(c.special_list);
    for (const char* k : c.keys) rig.press(k);
    EXPECT_EQ(rig.hook.trace(), c.sent);
  }
}

TEST(KeystrokeHandler, LogsEachCorrectionByItsText) {
  struct Case {
    std::vector<const char*> keys;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {{"\u05e9", "\u05dc"},
       {"Fixed hebrew char | on_new_line=False chars=1", "Fixed hebrew char | on_new_line=False chars=2"}},
      {{"enter", "\u05e9"},
       {"Clear buffer after enter", "I fixed your enter", "Fixed hebrew char | on_new_line=True chars=1"}},
      {{"space"}, {"Clear buffer after space", "I pressed left for you"}},
      {{"1"}, {"Cleared buffer after number"}},
      {{"]"}, {"Cleared buffer after brackets"}},
      {{"\u0780"}, {"Fixed Maldivian char"}},
      {{"!"}, {"Cleared buffer after non-arabic letter"}},
      {{"f5"}, {"Special key pressed"}},
      {{"backspace"}, {"I fixed your backspace"}},
      {{"a", "delete", "shift"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    EngineRig rig;
    rig.lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
    LogCapture log(LogLevel::Debug);
    for (const char* k : c.keys) rig.press(k);
    EXPECT_EQ(log.messages(), c.logged);
  }
}

TEST(KeystrokeHandler, DoesNothingWhileStopped) {
  EngineRig rig;
  rig.engine.running_status = false;
  rig.press({"a", "1", "\u05e9", "enter", "backspace", "shift"});
  EXPECT_TRUE(rig.hook.trace().empty());
  const TypingState s = rig.state();
  // Even the plain key counter stands still: a stopped engine returns before any bookkeeping.
  EXPECT_EQ(s.counter, 0);
  EXPECT_EQ(s.numbers_counter, 0);
  EXPECT_EQ(s.non_right_to_left_counter, 0);
  EXPECT_TRUE(s.line_history.empty());
}

TEST(KeystrokeHandler, LeftToRightRunOpenedWhileNotInteractingIsClosedLater) {
  EngineRig rig;
  rig.engine.to_interact = false;
  rig.press({"a", "b", "c", "\u05e9"});
  // Bookkeeping goes on while corrections are off. The Hebrew letter raises the key counter to 4
  // but leaves the run of 3 open, because the run may be dropped only when a correction has closed
  // it.
  EXPECT_EQ(rig.state().non_right_to_left_counter, 3);
  EXPECT_EQ(rig.state().counter, 4);
  EXPECT_TRUE(rig.hook.trace().empty());

  rig.engine.to_interact = true;
  rig.press("\u05d3");
  // The run opened earlier is closed now, hence home and a retyped letter instead of the single
  // left a Hebrew letter gets with no run open.
  EXPECT_EQ(rig.hook.trace(), (Trace{"backspace", "home", "\u05d3", "left"}));
  EXPECT_EQ(rig.state().non_right_to_left_counter, 0);
}

TEST(KeystrokeHandler, CtrlHeldTurnsOffEveryCorrection) {
  EngineRig rig;
  rig.hook.ctrl_held = true;
  rig.press({"enter", "space", "backspace", "(", "\u05e9", "a"});
  EXPECT_TRUE(rig.hook.trace().empty());
  const TypingState s = rig.state();
  EXPECT_TRUE(s.line_history.empty());
  // Enter with Ctrl held saves no line, so a later Backspace has nothing to go back to.
  EXPECT_FALSE(s.on_post_enter_line);
  // Any letter typed with Ctrl, Hebrew included, opens a left-to-right run.
  EXPECT_EQ(s.non_right_to_left_counter, 2);
}

TEST(KeystrokeHandler, CountsRightToLeftCharactersOnTheLine) {
  EngineRig rig;
  rig.press({"\u05e9", "space", "\u05dc", "1", "\u0780"});
  // Five keys leave a count of four, so this is not the number of keys on the line. Backspace
  // depends on it: at zero after an Enter, it returns to the previous line.
  EXPECT_EQ(rig.state().chars_on_new_line, 4);
  rig.press("backspace");
  EXPECT_EQ(rig.state().chars_on_new_line, 3);
}

TEST(KeystrokeHandler, EnterRecordsTheLineAndLineStartBackspaceReturnsToIt) {
  EngineRig rig;
  rig.press({"\u0628", "\u05e9", "\u0628", "enter"});
  TypingState s = rig.state();
  ASSERT_EQ(s.line_history.size(), 1u);
  EXPECT_EQ(s.line_history[0].first, 3);
  EXPECT_EQ(s.line_history[0].second, U"\u0628");
  EXPECT_TRUE(s.on_post_enter_line);
  EXPECT_EQ(s.chars_on_new_line, 0);
  EXPECT_TRUE(s.buffer.empty());
  rig.hook.take_trace();

  // Nothing typed on the new line: Backspace goes back up instead of deleting.
  rig.engine.on_press(rig.hook.event("backspace"));
  EXPECT_TRUE(rig.engine.go_up_in_progress());
  s = rig.state();
  EXPECT_EQ(s.buffer, U"\u0628");
  EXPECT_EQ(s.chars_on_new_line, 3);
  EXPECT_FALSE(s.on_post_enter_line);
  EXPECT_TRUE(s.line_history.empty());

  // Backspaces during the go-up task are left alone by the line-start rule.
  rig.clock.sleep_for(Clock::Millis(50));
  rig.engine.on_press(rig.hook.event("backspace"));
  EXPECT_EQ(rig.state().chars_on_new_line, 3);

  const auto start = rig.clock.now();
  rig.clock.sleep_for(Clock::Millis(70));
  EXPECT_EQ(rig.hook.trace(), (Trace{"right", "backspace", "up"}));
  rig.clock.sleep_for(Clock::Millis(100));
  EXPECT_EQ(rig.hook.trace().back(), "home");
  EXPECT_TRUE(rig.engine.go_up_in_progress());
  rig.clock.sleep_for(Clock::Millis(200));
  EXPECT_FALSE(rig.engine.go_up_in_progress());
  EXPECT_EQ(rig.clock.now() - start, Clock::Millis(370));
}

TEST(KeystrokeHandler, TwoEntersReturnOneLineAtATime) {
  EngineRig rig;
  rig.press({"\u05e9", "enter", "\u05dc", "\u05dc", "enter"});
  EXPECT_EQ(rig.state().line_history.size(), 2u);
  rig.press("backspace");
  // Outlasts the go-up task; while it runs, a Backspace would not be able to return to the line
  // above.
  rig.clock.sleep_for(Clock::Millis(500));
  TypingState s = rig.state();
  EXPECT_EQ(s.chars_on_new_line, 2);
  // One saved line is still left, so the flag stays set and the next empty line can go up again.
  // It clears below, when the history runs out.
  EXPECT_TRUE(s.on_post_enter_line);
  // Two characters on this line: plain backspaces, then the next line return.
  rig.press({"backspace", "backspace"});
  EXPECT_EQ(rig.state().chars_on_new_line, 0);
  rig.hook.take_trace();
  rig.press("backspace");
  rig.clock.sleep_for(Clock::Millis(500));
  EXPECT_EQ(rig.hook.trace(), (Trace{"up", "home"}));
  EXPECT_EQ(rig.state().chars_on_new_line, 1);
  EXPECT_FALSE(rig.state().on_post_enter_line);
}

TEST(KeystrokeHandler, BackspaceAndDeleteDropTheLastLetterAndShortenRuns) {
  EngineRig rig;
  rig.press({"\u0628", "\u0645", "\u0628", "backspace"});
  EXPECT_EQ(rig.state().buffer, U"\u0628\u0645");
  // Delete shortens the buffer and the runs just as Backspace does, although it sends no keys.
  rig.press("delete");
  EXPECT_EQ(rig.state().buffer, U"\u0628");
  rig.press({"1", "2", "3", "backspace"});
  EXPECT_EQ(rig.state().numbers_counter, 2);
  // Three deletes against a run of two: the last one finds zero and must not take the counter
  // below it.
  rig.press({"delete", "delete", "delete"});
  EXPECT_EQ(rig.state().numbers_counter, 0);
  EXPECT_TRUE(rig.state().buffer.empty());
}

}  // namespace
}  // namespace mirvane::testing
