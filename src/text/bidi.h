#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/ucd.h"

namespace mirvane::bidi {

// The Unicode Bidirectional Algorithm (UAX #9, Unicode 15.0) in two phases: paragraph levels
// (P2-P3, X1-X10, W1-W7, N0-N2, I1-I2) and line order (L1, L2). P1 (splitting a text into
// paragraphs) and L4 (mirroring) are the callers' part; UnicodeBidi does both.

// X1: the deepest embedding level.
inline constexpr std::uint8_t kMaxDepth = 125;

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, Auto };

// Range tests below rely on the explicit formatting classes standing together in this order.
static_assert(ucd::BidiClass::PDF == static_cast<ucd::BidiClass>(static_cast<int>(ucd::BidiClass::LRE) + 4) &&
              ucd::BidiClass::PDI == static_cast<ucd::BidiClass>(static_cast<int>(ucd::BidiClass::LRE) + 8));

// One bit for each class, so that a set of classes is a mask.
constexpr std::uint32_t class_bit(ucd::BidiClass c) { return std::uint32_t{1} << static_cast<unsigned>(c); }

// The classes present among `size` classes, as a mask of class_bit.
inline std::uint32_t classes_present(const ucd::BidiClass* classes, std::size_t size) {
  std::uint32_t present = 0;
  for (std::size_t i = 0; i < size; ++i) present |= class_bit(classes[i]);
  return present;
}

// X9: classes the paragraph phase treats as absent.
inline bool is_removed_by_x9(ucd::BidiClass c) {
  using ucd::BidiClass;
  return c == BidiClass::BN || (c >= BidiClass::LRE && c <= BidiClass::PDF);
}

// Explicit formatting and boundary neutrals: a paragraph with none of them is one isolating run
// sequence at the paragraph level.
inline constexpr std::uint32_t kExplicitOrBoundary =
    class_bit(ucd::BidiClass::LRI) | class_bit(ucd::BidiClass::RLI) | class_bit(ucd::BidiClass::FSI) |
    class_bit(ucd::BidiClass::BN) | class_bit(ucd::BidiClass::LRE) | class_bit(ucd::BidiClass::LRO) |
    class_bit(ucd::BidiClass::RLE) | class_bit(ucd::BidiClass::RLO) | class_bit(ucd::BidiClass::PDF) |
    class_bit(ucd::BidiClass::PDI);

// P2, P3: the level of a paragraph from its first strong character outside isolates; 0 when
// it has none.
std::uint8_t detect_paragraph_level(const ucd::BidiClass* classes, std::size_t size);

// A run of one level in a line: positions first..last, which read from right to left in the
// visual order when the level is odd.
struct LevelRun {
  std::uint32_t first, last;
  std::uint8_t level;
};

// Resolves the embedding levels of one paragraph. A paragraph separator may stand only at the
// end. `text` (may be null) gives the characters for bracket pairs (N0); without it no pairs are
// formed. Characters removed by X9 get the level of the character before them (the paragraph
// level at the start), so that they keep their place when retained. Buffers are kept between
// calls: reuse one instance to avoid allocating; not safe for concurrent calls.
class ParagraphResolver {
 public:
  // Writes size levels; returns the paragraph embedding level.
  std::uint8_t resolve(const ucd::BidiClass* classes, const char32_t* text, std::size_t size,
                       Direction direction, std::uint8_t* levels) {
    return resolve(classes, text, size, direction, levels, classes_present(classes, size));
  }
  // The same for a caller that knows classes_present(classes, size) already.
  std::uint8_t resolve(const ucd::BidiClass* classes, const char32_t* text, std::size_t size,
                       Direction direction, std::uint8_t* levels, std::uint32_t present);
  // resolve() for a paragraph whose classes hold none of kExplicitOrBoundary, with `classes`
  // overwritten by the resolved classes: a long paragraph then needs no second array of them.
  // `text` is required: the original classes of the characters are read from it where needed.
  std::uint8_t resolve_in_place(ucd::BidiClass* classes, const char32_t* text, std::size_t size,
                                std::uint8_t* levels);
  // resolve() and visual_runs() at once for a paragraph whose classes hold none of
  // kExplicitOrBoundary: writes the line's level runs in visual order at the start of `runs`
  // (which only grows), with no level for each character unless the paragraph holds a
  // separator; gives their number. `classes` stay as they are; `present` is
  // classes_present(classes, size).
  std::size_t resolve_runs(const ucd::BidiClass* classes, const char32_t* text, std::size_t size,
                            std::vector<LevelRun>& runs, std::uint32_t present);
  // Frees the buffers kept between calls.
  void release() { *this = ParagraphResolver(); }

 private:
  struct Run {
    std::uint32_t first, last;  // positions of its first and last characters not removed by X9
    std::uint8_t level;         // from X1-X8, before the implicit rules raise any of it
  };

  void explicit_levels(const ucd::BidiClass* classes, std::size_t size, std::uint8_t paragraph_level,
                        std::uint8_t* levels);
  void level_runs(const ucd::BidiClass* classes, std::size_t size, const std::uint8_t* levels);
  void resolve_sequences(const ucd::BidiClass* classes, const char32_t* text,
                          std::uint8_t paragraph_level, std::uint8_t* levels, std::uint32_t present);
  // One isolating run sequence: `initial` (size entries) are its classes after X1-X9, `types`
  // where it resolves them (may be `initial` itself), `positions` their places in the
  // paragraph, or null when the sequence is the whole paragraph. `classes` are the paragraph's
  // original classes, or null to take them from `text`. `present` holds (at least) the classes
  // in `initial`, as class_bit.
  void resolve_sequence(const ucd::BidiClass* classes, const char32_t* text, const ucd::BidiClass* initial,
                         ucd::BidiClass* types, std::size_t size, const std::uint32_t* positions, std::uint8_t level,
                         ucd::BidiClass sos, ucd::BidiClass eos, std::uint8_t* levels, std::uint32_t present);
  // W1-W7 and N0 of resolve_sequence, which leave `types` resolved to L, R, AL, EN, AN and
  // neutrals. `padded`: `initial` is followed by kPadding entries that no class equals.
  void weak_and_brackets(const ucd::BidiClass* classes, const char32_t* text, const ucd::BidiClass* initial,
                         ucd::BidiClass* types, std::size_t size, const std::uint32_t* positions, ucd::BidiClass sos,
                         ucd::BidiClass embedding, std::uint32_t present, bool padded = false);
  // N1, N2, I1, I2, L1 and L2 for a paragraph resolve_runs takes, once weak_and_brackets has
  // resolved its `classes` into `types`, which have kPadding entries after them that no class
  // equals.
  // Gives the number of runs, written at the start of `runs`, which only grows. The paragraph
  // holds no separator.
  static std::size_t sequence_runs(const ucd::BidiClass* classes, const ucd::BidiClass* types, std::size_t size,
                                   std::uint8_t level, std::vector<LevelRun>& runs);
  static constexpr std::size_t kPadding = 16;
  // `brackets`, when not null, lists the sequence's brackets in order.
  void bracket_pairs(const ucd::BidiClass* classes, const char32_t* text, ucd::BidiClass* types,
                      std::size_t size, const std::uint32_t* positions, ucd::BidiClass sos,
                      ucd::BidiClass embedding, const std::vector<std::uint32_t>* brackets);

  std::vector<ucd::BidiClass> types_;        // current class of each character
  // BD9: for each isolate initiator its matching PDI and for a matched PDI its initiator, or
  // UINT32_MAX; empty when the paragraph has no isolate initiator.
  std::vector<std::uint32_t> matching_pdi_;
  std::vector<Run> runs_;                    // X10 level runs in text order
  std::vector<std::uint32_t> sequence_;      // positions of the isolating run sequence
  std::vector<ucd::BidiClass> sequence_types_;
  struct Pair {
    std::uint32_t open, close;  // indices into the sequence
  };
  std::vector<Pair> pairs_;
  std::vector<std::uint32_t> brackets_;  // positions of the brackets of a paragraph without formatting
  std::vector<std::uint8_t> levels_;  // resolve_runs' levels of a paragraph with separators
};

// L1 and L2 for one line of a resolved paragraph: resets the levels of separators and trailing
// white space in `levels` (characters removed by X9 count as white space here) and writes the
// line's level runs into `runs` in visual order, from left to right. `present` is
// classes_present(classes, size). Linear in the line plus the runs times the depth of levels.
void visual_runs(const ucd::BidiClass* classes, std::uint8_t* levels, std::size_t size,
                 std::uint8_t paragraph_level, std::vector<LevelRun>& runs, std::uint32_t present);

// L2 for the level runs of a line listed in text order: puts them in visual order.
void order_runs(LevelRun* runs, std::size_t count);

// L1 for a line whose classes are no longer at hand: resets `levels` as visual_runs does, taking
// each character's class from `text`. `present` is the classes_present of the original classes.
void reset_line_levels(const char32_t* text, std::uint8_t* levels, std::size_t size, std::uint8_t paragraph_level,
                       std::uint32_t present);

// L2 without a list of runs: calls emit(first, last, backwards) for each run of the line's
// (L1-reset) levels in visual order from left to right, the same runs visual_runs lists, with
// backwards set for the runs read from right to left. Needs no memory but the call stack; reads
// the levels once for each level from 0 to the highest present.
template <typename Emit>
void emit_visual_runs(const std::uint8_t* levels, std::size_t size, Emit&& emit);

// The same as positions: writes the line's visual order, from left to right, into `order`
// (size entries, every position once).
void reorder_line(const ucd::BidiClass* classes, std::uint8_t* levels, std::size_t size,
                  std::uint8_t paragraph_level, std::uint32_t* order);

namespace detail {

// The runs of [first, end), every level there at least `level`, in visual order: each maximal
// stretch at `level` itself is one run, each stretch above it is laid out by the next level.
// The stretches are taken in reverse when this level's reversal (L2) applies, and in reverse
// again when an enclosing stretch was.
template <typename Emit>
void emit_runs_at(const std::uint8_t* levels, std::size_t first, std::size_t end, std::uint8_t level,
                  std::uint8_t lowest_odd, bool backwards, Emit& emit) {
  const bool reversed = backwards != (level >= lowest_odd && level > 0);
  const auto stretch = [&](std::size_t a, std::size_t b) {  // [a, b), all at `level` or all above
    if (levels[a] == level) {
      emit(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b - 1), reversed);
    } else {
      emit_runs_at(levels, a, b, static_cast<std::uint8_t>(level + 1), lowest_odd, reversed, emit);
    }
  };
  const auto end_of = [&](std::size_t a) {
    const bool above = levels[a] > level;
    std::size_t b = a + 1;
    while (b < end && (levels[b] > level) == above) ++b;
    return b;
  };
  const auto start_of = [&](std::size_t b) {
    const bool above = levels[b - 1] > level;
    std::size_t a = b - 1;
    while (a > first && (levels[a - 1] > level) == above) --a;
    return a;
  };
  if (reversed) {
    for (std::size_t b = end; b > first;) {
      const std::size_t a = start_of(b);
      stretch(a, b);
      b = a;
    }
  } else {
    for (std::size_t a = first; a < end;) {
      const std::size_t b = end_of(a);
      stretch(a, b);
      a = b;
    }
  }
}

}  // namespace detail

template <typename Emit>
void emit_visual_runs(const std::uint8_t* levels, std::size_t size, Emit&& emit) {
  if (size == 0) return;
  std::uint8_t lowest = 0xFF, lowest_odd = 0xFF;
  for (std::size_t i = 0; i < size; ++i) {
    if (levels[i] < lowest) lowest = levels[i];
    if ((levels[i] & 1) && levels[i] < lowest_odd) lowest_odd = levels[i];
  }
  // Reversals below the lowest level each turn the whole line.
  bool backwards = false;
  for (std::uint8_t level = 1; level < lowest; ++level) {
    if (level >= lowest_odd) backwards = !backwards;
  }
  detail::emit_runs_at(levels, 0, size, lowest, lowest_odd, backwards, emit);
}

}  // namespace mirvane::bidi
