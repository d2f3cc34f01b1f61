#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_keys.h"

namespace mirvane {

// The text field of a simulated window: an ordinary left-to-right, single-font, multi-line
// editor without selection. The caret is a line and a column in code points; a character is
// inserted at the caret, which moves right of it. Not thread-safe: SimWindows guards it.
class SimTextField {
 public:
  // How Left and Right step beside combining marks: one code point at a time (as Wine's EDIT
  // does), or over a letter and the marks after it at once (as editors that move by grapheme).
  enum class CaretSteps { code_points, clusters };
  void set_caret_steps(CaretSteps steps) { steps_ = steps; }

  // Inserts at the caret; "\n", "\r\n" and a lone "\r" each split the line as Enter does.
  void insert(std::u32string_view text);
  // One key-down: a key word or the character(s) it types. Keys with Ctrl or Alt held,
  // modifier keys, function keys and unknown key words leave the field alone; Shift only
  // selects the character the name already is (no selection is kept).
  void key(std::string_view name, const Modifiers& held);

  // Lines joined by "\n".
  std::u32string text() const;
  std::size_t caret_line() const { return line_; }
  std::size_t caret_column() const { return column_; }

 private:
  void split_line();
  void erase_before_caret();
  void erase_after_caret();

  std::vector<std::u32string> lines_{std::u32string()};
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  CaretSteps steps_ = CaretSteps::code_points;
};

}  // namespace mirvane
