// Line phase of the bidirectional algorithm: resetting separators and trailing white space (L1)
// and reversing runs into visual order (L2).
//
// L2 works on level runs rather than characters: reversing a sequence of characters reverses
// the order of the runs in it and the direction of each, and a run at level n is reversed once
// for every level from the lowest odd one up to n, so it ends up read backwards exactly when n
// is odd. Only the order of the runs is left to build.

#include <algorithm>

#include "text/ascii_scan.h"
#include "text/bidi.h"

namespace mirvane::bidi {

using ucd::BidiClass;

namespace {

constexpr std::uint32_t kSeparators = class_bit(BidiClass::S) | class_bit(BidiClass::B);
// White space, isolate controls and the characters X9 removes.
constexpr std::uint32_t kTrailing =
    class_bit(BidiClass::WS) | class_bit(BidiClass::LRI) | class_bit(BidiClass::RLI) | class_bit(BidiClass::FSI) |
    class_bit(BidiClass::PDI) | class_bit(BidiClass::BN) | class_bit(BidiClass::LRE) | class_bit(BidiClass::LRO) |
    class_bit(BidiClass::RLE) | class_bit(BidiClass::RLO) | class_bit(BidiClass::PDF);

// L1: segment and paragraph separators, and the white space, isolate controls and removed
// characters before them or at the end of the line, go to the paragraph level.
template <typename ClassAt>
void reset_levels(ClassAt class_at, std::uint8_t* levels, std::size_t size, std::uint8_t paragraph_level,
                  std::uint32_t present) {
  std::size_t i = size;
  if (present & kSeparators) {
    bool trailing = true;
    while (i-- > 0) {
      const std::uint32_t c = class_bit(class_at(i));
      if (c & kSeparators) {
        levels[i] = paragraph_level;
        trailing = true;
      } else if (trailing && (c & kTrailing)) {
        levels[i] = paragraph_level;
      } else {
        trailing = false;
      }
    }
  } else {
    while (i > 0 && (class_bit(class_at(i - 1)) & kTrailing)) levels[--i] = paragraph_level;
  }
}

}  // namespace

void reset_line_levels(const char32_t* text, std::uint8_t* levels, std::size_t size, std::uint8_t paragraph_level,
                       std::uint32_t present) {
  reset_levels([text](std::size_t i) { return ucd::bidi_class(text[i]); }, levels, size, paragraph_level, present);
}

void visual_runs(const BidiClass* classes, std::uint8_t* levels, std::size_t size, std::uint8_t paragraph_level,
                 std::vector<LevelRun>& runs, std::uint32_t present) {
  runs.clear();
  reset_levels([classes](std::size_t i) { return classes[i]; }, levels, size, paragraph_level, present);

  // The runs, in text order; a run's end is looked for 16 levels at a time.
  const auto run_end = [&](std::size_t k) {
    const std::uint8_t level = levels[k];
    std::size_t end = k + 1;
#if MIRVANE_SSE2
    const __m128i same = _mm_set1_epi8(static_cast<char>(level));
    for (; end + 16 <= size; end += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + end));
      const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, same))) & 0xFFFF;
      if (other != 0) return end + static_cast<std::size_t>(__builtin_ctz(other));
    }
#endif
    while (end < size && levels[end] == level) ++end;
    return end;
  };
  for (std::size_t k = 0; k < size;) {
    const std::size_t end = run_end(k);
    runs.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end - 1), levels[k]});
    k = end;
  }
  order_runs(runs.data(), runs.size());
}

void order_runs(LevelRun* runs, std::size_t count) {
  std::uint8_t highest = 0, lowest_odd = 0xFF;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t level = runs[k].level;
    if (level > highest) highest = level;
    if ((level & 1) && level < lowest_odd) lowest_odd = level;
  }
  // From the highest level down to the lowest odd one, reverse every sequence of runs at that
  // level or above. Runs next to each other differ in level, so at the highest level each
  // sequence is one run, whose place does not change.
  for (int level = highest - 1; level >= lowest_odd && level > 0; --level) {
    std::size_t k = 0;
    while (k < count) {
      if (runs[k].level < level) {
        ++k;
        continue;
      }
      std::size_t end = k + 1;
      while (end < count && runs[end].level >= level) ++end;
      std::reverse(runs + k, runs + end);
      k = end;
    }
  }
}

void reorder_line(const BidiClass* classes, std::uint8_t* levels, std::size_t size,
                  std::uint8_t paragraph_level, std::uint32_t* order) {
  std::vector<LevelRun> runs;
  visual_runs(classes, levels, size, paragraph_level, runs, classes_present(classes, size));
  for (const LevelRun& run : runs) {
    if (run.level & 1) {
      for (std::uint32_t i = run.last + 1; i-- > run.first;) *order++ = i;
    } else {
      for (std::uint32_t i = run.first; i <= run.last; ++i) *order++ = i;
    }
  }
}

}  // namespace mirvane::bidi
