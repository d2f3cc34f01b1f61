#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "text/ucd.h"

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

// Presentation forms read as their letters (a ligature as lam and alef), the ligatures' fill left
// out; the explicit formatting characters and directional marks, which the reorderer drops, too,
// unless they are kept to lay the text out again. Two texts that fold alike hand the shaper the
// same letters.
class LetterFold {
 public:
  LetterFold() {
    for (char32_t c = 0x0600; c < 0x0900; ++c) {
      const ucd::ArabicForms forms = ucd::arabic_forms(c);
      for (char32_t f : {forms.isolated, forms.final, forms.initial, forms.medial}) {
        if (f != 0 && f != c) map_[f] = std::u32string(1, c);
      }
      const ucd::ArabicForms ligature = ucd::lam_alef_forms(c);
      for (char32_t f : {ligature.isolated, ligature.final}) {
        if (f != 0) map_[f] = std::u32string{0x0644, c};
      }
    }
  }
  std::u32string operator()(std::u32string_view s, bool keep_formatting = false) const {
    std::u32string out;
    for (char32_t c : s) {
      const bool formatting = c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
                              (c >= 0x2066 && c <= 0x2069);
      const bool dropped = c == 0xFEFF || (formatting && !keep_formatting);
      if (dropped) continue;
      const auto it = map_.find(c);
      if (it == map_.end()) {
        out.push_back(c);
      } else {
        out += it->second;
      }
    }
    return out;
  }

 private:
  std::map<char32_t, std::u32string> map_;
};

}  // namespace mirvane::testing
