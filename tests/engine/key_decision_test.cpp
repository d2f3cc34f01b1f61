// The per-key decision called directly: the corrections for the last of a row of keys.
#include "engine/key_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.h"

namespace mirvane {
namespace {

using Steps = std::vector<std::string>;

// The steps decided for the last key, as "name", "name x3", "text: ..." and "queue left"; logs
// left out.
Steps last_answer(const std::vector<std::string>& keys, const KeySettings& settings, TypingState& state) {
  // Emptied for each key, so only the last key's steps are returned. The state is the caller's and
  // carries the runs from key to key, and on into a later call.
  Steps out;
  for (const std::string& name : keys) {
    const KeyEvent key{name};  // the steps name it
    // A new list per key keeps steps from piling up, since the decision adds to whatever it is
    // given.
    Corrections c;
    decide_key(key, false, settings, state, c);
    out.clear();
    for (const Corrections::Step& step : c) {
      switch (step.kind) {
        case Corrections::Kind::Tap:
          out.push_back(std::string(step.text) + (step.count > 1 ? " x" + std::to_string(step.count) : ""));
          break;
        case Corrections::Kind::TypeText: out.push_back("text: " + u32_to_utf8(c.text())); break;
        case Corrections::Kind::QueueLeft: out.push_back("queue left"); break;
        case Corrections::Kind::ArabicLetter: out.push_back("arabic"); break;
        case Corrections::Kind::ArabicTwoLetters: out.push_back("lam-alef"); break;
        // Dropping logs lets an empty answer mean that no key is sent, even when the decision
        // logged something.
        case Corrections::Kind::Log: break;
      }
    }
  }
  return out;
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

}  // namespace
}  // namespace mirvane
