#pragma once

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
};

}  // namespace mirvane
