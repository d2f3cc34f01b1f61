// Line phase of the bidirectional algorithm: resetting separators and trailing white space (L1)
// and reversing runs into visual order (L2).

#include "text/bidi.h"

namespace mirvane::bidi {

using ucd::BidiClass;

void reorder_line(const BidiClass* classes, std::uint8_t* levels, std::size_t size,
                  std::uint8_t paragraph_level, std::uint32_t* order) {
  // L1: segment and paragraph separators, and the white space, isolate controls and removed
  // characters before them or at the end of the line, go to the paragraph level.
  bool trailing = true;
  for (std::size_t i = size; i-- > 0;) {
    BidiClass c = classes[i];
    if (c == BidiClass::S || c == BidiClass::B) {
      levels[i] = paragraph_level;
      trailing = true;
    } else if (trailing && (c == BidiClass::WS || c == BidiClass::LRI || c == BidiClass::RLI ||
                            c == BidiClass::FSI || c == BidiClass::PDI || is_removed_by_x9(c))) {
      levels[i] = paragraph_level;
    } else {
      trailing = false;
    }
  }

  // L2: from the highest level down to the lowest odd one, reverse every run at that level or
  // above. Runs at a level are contiguous in the visual order built so far, so the test reads
  // the level of the position at each visual slot.
  std::uint8_t highest = 0, lowest_odd = 0xFF;
  for (std::size_t i = 0; i < size; ++i) {
    order[i] = static_cast<std::uint32_t>(i);
    std::uint8_t level = levels[i];
    if (level > highest) highest = level;
    if ((level & 1) && level < lowest_odd) lowest_odd = level;
  }
  for (std::uint8_t level = highest; level >= lowest_odd && level > 0; --level) {
    std::size_t k = 0;
    while (k < size) {
      if (levels[order[k]] < level) {
        ++k;
        continue;
      }
      std::size_t end = k + 1;
      while (end < size && levels[order[end]] >= level) ++end;
      for (std::size_t a = k, b = end - 1; a < b; ++a, --b) {
        std::uint32_t t = order[a];
        order[a] = order[b];
        order[b] = t;
      }
      k = end;
    }
  }
}

}  // namespace mirvane::bidi
