#pragma once

#include <cstddef>
#include <string_view>

namespace mirvane::testing {

// The words of a line as its measures count them: runs of characters other than the space.
inline std::size_t space_separated_words(std::u32string_view text) {
  std::size_t n = 0;
  bool in_word = false;
  for (char32_t c : text) {
    const bool space = c == U' ';
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

}  // namespace mirvane::testing
