#include "text/bidi_unicode.h"

#include <cstdint>
#include <vector>

#include "text/bidi.h"
#include "text/ucd.h"

namespace mirvane {

using ucd::BidiClass;

namespace {

// Explicit formatting characters, which the result leaves out.
bool is_dropped(char32_t c, BidiClass cls) {
  return (cls >= BidiClass::LRE && cls <= BidiClass::PDI) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

// Whether a paragraph can only resolve to level 0 throughout: with no right-to-left or Arabic
// number class and no explicit formatting, P2 gives 0, W7 turns every number into L and the
// neutrals between L and sos/eos L become L.
bool is_plain_left_to_right(const BidiClass* classes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    BidiClass c = classes[i];
    if (c == BidiClass::R || c == BidiClass::AL || c == BidiClass::AN ||
        (c >= BidiClass::LRE && c <= BidiClass::PDI)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::u32string UnicodeBidi::reorder(std::u32string_view text) const {
  const std::size_t size = text.size();
  std::u32string out;
  out.reserve(size);
  std::vector<BidiClass> classes(size);
  ucd::bidi_classes(text.data(), size, classes.data());
  std::vector<std::uint8_t> levels;
  std::vector<std::uint32_t> order;
  bidi::ParagraphResolver resolver;

  std::size_t start = 0;
  while (start <= size) {
    std::size_t end = start;
    while (end < size && classes[end] != BidiClass::B) ++end;
    const std::size_t length = end - start;
    const char32_t* chars = text.data() + start;
    const BidiClass* cls = classes.data() + start;

    if (is_plain_left_to_right(cls, length)) {
      for (std::size_t i = 0; i < length; ++i) {
        if (!is_dropped(chars[i], cls[i])) out.push_back(chars[i]);
      }
    } else {
      if (levels.size() < length) {
        levels.resize(length);
        order.resize(length);
      }
      std::uint8_t paragraph_level =
          resolver.resolve(cls, chars, length, bidi::Direction::Auto, levels.data());
      bidi::reorder_line(cls, levels.data(), length, paragraph_level, order.data());
      for (std::size_t k = 0; k < length; ++k) {
        std::uint32_t i = order[k];
        char32_t c = chars[i];
        if (is_dropped(c, cls[i])) continue;
        // L4.
        out.push_back((levels[i] & 1) ? ucd::mirror(c) : c);
      }
    }

    if (end == size) break;
    out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}

}  // namespace mirvane
