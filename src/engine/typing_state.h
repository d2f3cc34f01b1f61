#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mirvane {

// What the engine knows about the current line. Every field is guarded by the engine's
// typing-state lock (`buffer_lock_`).
struct TypingState {
  // The Arabic-script letters of the current word, unshaped, in typing order.
  std::u32string buffer;
  // Key-downs counted since the skip window opened; keys are ignored while counter < max_counter.
  int counter = 0;
  int max_counter = 0;
  // Lengths of the open digit run and left-to-right letter run.
  int numbers_counter = 0;
  int non_right_to_left_counter = 0;
  // Right-to-left characters and spaces typed since the engine last handled Enter.
  int chars_on_new_line = 0;
  // The caret is on a line the engine opened, and the lines before it are recorded.
  bool on_post_enter_line = false;
  // At each Enter: (chars_on_new_line, buffer) of the line being left.
  std::vector<std::pair<int, std::u32string>> line_history;

  // A left-to-right run or a number that neutral keys (a space, punctuation) closed: the
  // engine moved each neutral to the line start, left of the run. Should the next key show
  // that the run goes on (a letter or digit after a Latin word; a digit after one separator
  // inside a number), the neutrals are moved back to the run's right end, after it.
  struct ClosedRun {
    int length = 0;  // 0: none
    bool number = false;
    std::array<char32_t, 8> neutrals{};  // in typing order
    int neutral_count = 0;
  } closed_run;
  // Opening brackets inside the open left-to-right run whose closing bracket belongs to it too
  // ("XSL (Flat XML)").
  int run_brackets = 0;
  // The last letter typed was Arabic script: numbers after it take "+" and "-" as neutrals,
  // joining only across ".", ",", ":", "/" and the Arabic comma.
  bool after_arabic = false;
  // The last key was a Hebrew or Thaana letter (or a mark on one): it lies just right of the
  // caret, and a mark typed now belongs to it.
  bool letter_at_caret = false;

  // The caret moved elsewhere (a click, a line macro): the runs and what followed them no longer
  // lie beside it.
  void forget_runs() {
    numbers_counter = 0;
    non_right_to_left_counter = 0;
    closed_run = {};
    run_brackets = 0;
    letter_at_caret = false;
  }
};

}  // namespace mirvane
