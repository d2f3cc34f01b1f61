// Rules that run on one isolating run sequence: weak types (W1-W7), bracket pairs (N0),
// neutrals (N1, N2) and implicit levels (I1, I2). The sequence's current classes lie in one
// contiguous array; its positions in the paragraph are given beside it, or are the paragraph's
// own when it has no explicit formatting (the common case, which then needs no copy).
//
// For a paragraph without explicit formatting, sequence_runs goes from the resolved classes
// to the line's runs (N1, N2, I1, I2, L1 and L2 at once): characters of one direction and the
// neutrals between them share a level, so the classes are scanned 16 at a time for the next
// character of another level or direction, and only the neutrals at the edge of a run are
// looked at one by one.

#include <algorithm>

#include "text/ascii_scan.h"
#include "text/bidi.h"

namespace mirvane::bidi {

using ucd::BidiClass;

namespace {

// The direction a resolved class gives to neutrals: numbers count as R (N0, N1).
BidiClass strong_direction(BidiClass c) {
  if (c == BidiClass::L) return BidiClass::L;
  if (c == BidiClass::R || c == BidiClass::AL || c == BidiClass::EN || c == BidiClass::AN) {
    return BidiClass::R;
  }
  return BidiClass::ON;
}

// BD16 compares brackets up to canonical equivalence: U+2329/U+232A decompose to U+3008/U+3009.
char32_t canonical_bracket(char32_t c) {
  if (c == 0x2329) return 0x3008;
  if (c == 0x232A) return 0x3009;
  return c;
}

constexpr std::uint32_t kNeutral = class_bit(BidiClass::B) | class_bit(BidiClass::S) | class_bit(BidiClass::WS) |
                                   class_bit(BidiClass::ON) | class_bit(BidiClass::LRI) | class_bit(BidiClass::RLI) |
                                   class_bit(BidiClass::FSI) | class_bit(BidiClass::PDI);
constexpr std::uint32_t kIsolateControl = class_bit(BidiClass::LRI) | class_bit(BidiClass::RLI) |
                                          class_bit(BidiClass::FSI) | class_bit(BidiClass::PDI);
// Classes W4-W7 act on; a sequence without them skips that pass.
constexpr std::uint32_t kNumberRules = class_bit(BidiClass::EN) | class_bit(BidiClass::ES) |
                                       class_bit(BidiClass::ET) | class_bit(BidiClass::CS);

// W1-W3 in one pass from `classes` into `types` (which may be the same array): W1's result
// feeds W2 and W3 as if they ran after it. Returns the classes present afterwards.
std::uint32_t marks_and_arabic_letters(const BidiClass* classes, BidiClass* types, std::size_t size, BidiClass sos) {
  // W1: a mark takes the class before it (ON after an isolate control, sos at the start).
  // W2: a European number after Arabic letters (back to sos) becomes an Arabic number.
  // W3: AL becomes R.
  // Written as selections rather than branches: the classes change at every word.
  constexpr std::uint32_t kStrong = class_bit(BidiClass::L) | class_bit(BidiClass::R) | class_bit(BidiClass::AL);
  BidiClass before_mark = sos;
  BidiClass last_strong = sos;
  std::uint32_t present = 0;
  for (std::size_t k = 0; k < size; ++k) {
    BidiClass t = classes[k];
    if (t == BidiClass::NSM) {
      t = before_mark;
    } else {
      before_mark = (class_bit(t) & kIsolateControl) ? BidiClass::ON : t;
    }
    last_strong = (class_bit(t) & kStrong) ? t : last_strong;
    t = t == BidiClass::AL ? BidiClass::R : t;
    t = t == BidiClass::EN && last_strong == BidiClass::AL ? BidiClass::AN : t;
    types[k] = t;
    present |= class_bit(t);
  }
  return present;
}

// W4-W7 in one forward pass. Each rule reads its neighbours as the rules before it left them:
// W4 and W5 never change a neighbour the other reads (a separator W4 turns into a number has a
// number on both sides, and W5's terminators neighbour neither), so both read the classes W3
// left, kept in `before` for the left neighbour; W6 and W7 then act on the result in place.
void number_rules(BidiClass* types, std::size_t size, BidiClass sos) {
  BidiClass last_strong = sos;  // for W7
  BidiClass before = BidiClass::ON;  // the left neighbour's class from W3; none at the start
  // W7: a European number after L (back to sos) becomes L.
  const auto settle = [&](BidiClass t) { return t == BidiClass::EN && last_strong == BidiClass::L ? BidiClass::L : t; };
  constexpr std::uint32_t kStrong = class_bit(BidiClass::L) | class_bit(BidiClass::R);
  for (std::size_t k = 0; k < size;) {
    const BidiClass t = types[k];
    if (!(class_bit(t) & kNumberRules)) {  // most characters: only W7's last strong class moves
      last_strong = (class_bit(t) & kStrong) ? t : last_strong;
      before = t;
      ++k;
      continue;
    }
    switch (t) {
      case BidiClass::EN:
        types[k] = settle(t);
        break;
      case BidiClass::ES:
        // W4: one separator between two European numbers joins them; W6: else ON.
        types[k] = before == BidiClass::EN && k + 1 < size && types[k + 1] == BidiClass::EN ? settle(BidiClass::EN)
                                                                                          : BidiClass::ON;
        break;
      case BidiClass::CS:
        // W4: one separator between two numbers of the same kind joins them; W6: else ON.
        types[k] = (before == BidiClass::EN || before == BidiClass::AN) && k + 1 < size && types[k + 1] == before
                       ? settle(before)
                       : BidiClass::ON;
        break;
      case BidiClass::ET: {
        // W5: terminators next to a European number become European numbers; W6: else ON.
        std::size_t end = k + 1;
        while (end < size && types[end] == BidiClass::ET) ++end;
        const bool number = before == BidiClass::EN || (end < size && types[end] == BidiClass::EN);
        std::fill(types + k, types + end, number ? settle(BidiClass::EN) : BidiClass::ON);
        before = BidiClass::ET;
        k = end;
        continue;
      }
      default:
        break;
    }
    before = t;
    ++k;
  }
}

// The first position from `k` whose class is in `set` (class_bit), or `size`. Classes are bytes:
// 16 are tested at a time, each against the classes from `first` to `last`, which hold every
// class of `set` and no other but `skipped`.
std::size_t next_class_in(const BidiClass* classes, std::size_t k, std::size_t size, std::uint32_t set,
                          [[maybe_unused]] BidiClass first, [[maybe_unused]] BidiClass last,
                          [[maybe_unused]] BidiClass skipped) {
#if MIRVANE_SSE2
  const __m128i below = _mm_set1_epi8(static_cast<char>(static_cast<int>(first) - 1));
  const __m128i above = _mm_set1_epi8(static_cast<char>(static_cast<int>(last) + 1));
  const __m128i other = _mm_set1_epi8(static_cast<char>(skipped));
  for (; k + 16 <= size; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes + k));
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    const __m128i found = _mm_andnot_si128(_mm_cmpeq_epi8(v, other), in_range);
    if (const int bits = _mm_movemask_epi8(found)) {
      return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    }
  }
#endif
  while (k < size && !(class_bit(classes[k]) & set)) ++k;
  return k;
}

// The first position from `k` whose class W4-W7 act on (EN, ES, ET or CS), or `size`.
std::size_t next_number_class(const BidiClass* classes, std::size_t k, std::size_t size) {
  static_assert(static_cast<int>(BidiClass::EN) == 3 && static_cast<int>(BidiClass::ES) == 4 &&
                static_cast<int>(BidiClass::ET) == 5 && static_cast<int>(BidiClass::AN) == 6 &&
                static_cast<int>(BidiClass::CS) == 7);
  return next_class_in(classes, k, size, kNumberRules, BidiClass::EN, BidiClass::CS, BidiClass::AN);
}

// The first position from `k` whose class is EN, ES, ET, CS or ON, or `size`. With `padded`,
// the classes are followed by ParagraphResolver::kPadding entries that are none of them, so
// that the last of them need not be taken one by one.
std::size_t next_number_class_or_on(const BidiClass* classes, std::size_t k, std::size_t size, bool padded) {
#if MIRVANE_SSE2
  const __m128i below = _mm_set1_epi8(static_cast<char>(static_cast<int>(BidiClass::EN) - 1));
  const __m128i above = _mm_set1_epi8(static_cast<char>(static_cast<int>(BidiClass::CS) + 1));
  const __m128i arabic = _mm_set1_epi8(static_cast<char>(BidiClass::AN));
  const __m128i on = _mm_set1_epi8(static_cast<char>(BidiClass::ON));
  for (const std::size_t end = padded ? size : size - std::min<std::size_t>(size, 15); k < end; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes + k));
    const __m128i number = _mm_andnot_si128(_mm_cmpeq_epi8(v, arabic),
                                            _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
    if (const int bits = _mm_movemask_epi8(_mm_or_si128(number, _mm_cmpeq_epi8(v, on)))) {
      return std::min(size, k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits))));
    }
  }
  if (padded) return size;
#endif
  while (k < size && !(class_bit(classes[k]) & (kNumberRules | class_bit(BidiClass::ON)))) ++k;
  return k;
}

// W1-W7 for a sequence without marks (NSM), where W1 has nothing to do: the classes
// marks_and_arabic_letters then number_rules give, but that AL stays AL (every later rule takes
// it as R). Only the characters W4-W7 act on are visited, each with the last strong class before
// it, found by looking back no further than the one visited before. `types` may be `classes`:
// a visited character is read again only as `visited`.
// With `text` (the paragraph's own, the sequence being the whole paragraph), the positions of its
// brackets, which are ON and which the rules leave as they are, are gathered into `brackets`
// on the way, for N0.
void weak_types_unmarked(const BidiClass* classes, BidiClass* types, std::size_t size, BidiClass sos,
                         const char32_t* text = nullptr, std::vector<std::uint32_t>* brackets = nullptr,
                         bool padded = false) {
  constexpr std::uint32_t kStrong = class_bit(BidiClass::L) | class_bit(BidiClass::R) | class_bit(BidiClass::AL);
  if (types != classes) std::copy(classes, classes + size, types);
  BidiClass last_strong = sos;  // L, R or AL before k: AL for W2, L for W7
  std::size_t scanned = 0;      // last_strong holds for the characters before it
  BidiClass visited = BidiClass::ON;  // the class from W3 of the character before `scanned`
  // W2, W3 of a character at or before k, taken as number_rules reads it.
  const auto arabic = [&](BidiClass t) {
    return t == BidiClass::AL ? BidiClass::R : t == BidiClass::EN && last_strong == BidiClass::AL ? BidiClass::AN : t;
  };
  // W7: a European number after L (back to sos) becomes L.
  const auto settle = [&](BidiClass t) { return t == BidiClass::EN && last_strong == BidiClass::L ? BidiClass::L : t; };
  const auto next = [&](std::size_t k) {
    return text != nullptr ? next_number_class_or_on(classes, k, size, padded) : next_number_class(classes, k, size);
  };
  for (std::size_t k = next(0); k < size; k = next(k)) {
    if (classes[k] == BidiClass::ON) {
      if (ucd::bracket_type(text[k]) != ucd::BracketType::None) brackets->push_back(static_cast<std::uint32_t>(k));
      ++k;
      continue;
    }
    for (std::size_t j = k; j > scanned;) {
      if (class_bit(classes[--j]) & kStrong) {
        last_strong = classes[j];
        break;
      }
    }
    // The left neighbour's class from W3; none at the start.
    const BidiClass before = k == 0 ? BidiClass::ON : k == scanned ? visited : arabic(classes[k - 1]);
    const BidiClass t = classes[k];
    scanned = k + 1;
    visited = arabic(t);
    switch (t) {
      case BidiClass::EN: {
        // The digits of a number all go the same way.
        std::size_t end = k + 1;
        while (end < size && classes[end] == BidiClass::EN) ++end;
        std::fill(types + k, types + end, settle(visited));
        k = scanned = end;
        continue;
      }
      case BidiClass::ES:
        // W4: one separator between two European numbers joins them; W6: else ON.
        types[k] = before == BidiClass::EN && k + 1 < size && arabic(classes[k + 1]) == BidiClass::EN
                       ? settle(BidiClass::EN)
                       : BidiClass::ON;
        break;
      case BidiClass::CS:
        // W4: one separator between two numbers of the same kind joins them; W6: else ON.
        types[k] = (before == BidiClass::EN || before == BidiClass::AN) && k + 1 < size && arabic(classes[k + 1]) == before
                       ? settle(before)
                       : BidiClass::ON;
        break;
      default: {  // ET
        // W5: terminators next to a European number become European numbers; W6: else ON.
        std::size_t end = k + 1;
        while (end < size && classes[end] == BidiClass::ET) ++end;
        const bool number = before == BidiClass::EN || (end < size && arabic(classes[end]) == BidiClass::EN);
        std::fill(types + k, types + end, number ? settle(BidiClass::EN) : BidiClass::ON);
        k = scanned = end;
        continue;
      }
    }
    ++k;
  }
}

// N1, N2 and I1, I2 in one pass: `raise` holds the raise of each resolved class (L, R, EN or AN
// by now; a run of neutrals takes L, R or the embedding direction); `at` maps an index of the
// sequence to its position in `levels`.
template <typename Position>
void implicit_levels(const BidiClass* types, std::size_t size, std::uint8_t level, BidiClass sos, BidiClass eos,
                     BidiClass embedding, const std::uint8_t* raise, std::uint8_t* levels, Position at) {
  // The direction a resolved class gives to neutrals beside it: numbers count as R.
  const auto toward = [](BidiClass t) { return t == BidiClass::L ? BidiClass::L : BidiClass::R; };
  for (std::size_t k = 0; k < size;) {
    const BidiClass t = types[k];
    if (!(class_bit(t) & kNeutral)) {
      levels[at(k)] = static_cast<std::uint8_t>(level + raise[static_cast<int>(t)]);
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    while (end < size && (class_bit(types[end]) & kNeutral)) ++end;
    const BidiClass before = k == 0 ? sos : toward(types[k - 1]);
    const BidiClass after = end == size ? eos : toward(types[end]);
    const auto value = static_cast<std::uint8_t>(level + raise[static_cast<int>(before == after ? before : embedding)]);
    // Most runs of neutrals are one space between words: set alone, not by a call to memset.
    if (end - k == 1) {
      levels[at(k++)] = value;
      continue;
    }
    for (; k < end; ++k) levels[at(k)] = value;
  }
}

// I1, I2: the raise of each resolved class at a level. AL only where weak_types_unmarked left
// it, as R.
struct Raise {
  explicit Raise(std::uint8_t level) {
    if (level & 1) {
      of[static_cast<int>(BidiClass::L)] = 1;
      of[static_cast<int>(BidiClass::EN)] = 1;
      of[static_cast<int>(BidiClass::AN)] = 1;
    } else {
      of[static_cast<int>(BidiClass::R)] = 1;
      of[static_cast<int>(BidiClass::AL)] = 1;
      of[static_cast<int>(BidiClass::EN)] = 2;
      of[static_cast<int>(BidiClass::AN)] = 2;
    }
  }
  std::uint8_t of[static_cast<int>(BidiClass::PDI) + 1] = {};
};

// The first position after k whose class is neither `a` nor `b` (nor a neutral B, S, WS or ON,
// with `neutrals`), and the end of the neutrals from k (types[k] one of them), in classes
// followed by padding that is none of them: 16 at a time.
inline std::size_t class_end(const BidiClass* types, std::size_t k, BidiClass a, BidiClass b, bool neutrals) {
#if MIRVANE_SSE2
  const __m128i first = _mm_set1_epi8(static_cast<char>(a));
  const __m128i second = _mm_set1_epi8(static_cast<char>(b));
  // The padding is above every class, and negative as a signed byte.
  const __m128i below = _mm_set1_epi8(static_cast<char>(neutrals ? static_cast<int>(BidiClass::B) - 1 : 0x7F));
  const __m128i above = _mm_set1_epi8(static_cast<char>(static_cast<int>(BidiClass::ON) + 1));
  for (std::size_t end = k + 1;; end += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(types + end));
    const __m128i in = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second)),
                                    _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFF;
    if (other != 0) return end + static_cast<std::size_t>(__builtin_ctz(other));
  }
#else
  std::size_t end = k + 1;
  while (types[end] == a || types[end] == b || (neutrals && types[end] >= BidiClass::B && types[end] <= BidiClass::ON)) {
    ++end;
  }
  return end;
#endif
}

std::size_t neutral_end(const BidiClass* types, std::size_t k) {
#if MIRVANE_SSE2
  // The padding is above every class, and negative as a signed byte.
  const __m128i below = _mm_set1_epi8(static_cast<char>(static_cast<int>(BidiClass::B) - 1));
  const __m128i above = _mm_set1_epi8(static_cast<char>(static_cast<int>(BidiClass::ON) + 1));
  for (std::size_t end = k + 1;; end += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(types + end));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFF;
    if (other != 0) return end + static_cast<std::size_t>(__builtin_ctz(other));
  }
#else
  std::size_t end = k + 1;
  while (types[end] >= BidiClass::B && types[end] <= BidiClass::ON) ++end;
  return end;
#endif
}

}  // namespace

void ParagraphResolver::weak_and_brackets(const BidiClass* classes, const char32_t* text, const BidiClass* initial,
                                          BidiClass* types, std::size_t size, const std::uint32_t* positions,
                                          BidiClass sos, BidiClass embedding, std::uint32_t present, bool padded) {
  if (present & class_bit(BidiClass::NSM)) {
    present = marks_and_arabic_letters(initial, types, size, sos);
    if (present & kNumberRules) number_rules(types, size, sos);
  } else if (positions == nullptr && text != nullptr) {
    brackets_.clear();
    weak_types_unmarked(initial, types, size, sos, text, &brackets_, padded);
    if (!brackets_.empty()) bracket_pairs(classes, text, types, size, nullptr, sos, embedding, &brackets_);
    return;
  } else {
    // Without marks the classes present stay those given, but for European numbers W2 makes
    // Arabic: N0 below then looks for brackets where there may be none, which changes nothing.
    weak_types_unmarked(initial, types, size, sos);
  }
  // Brackets are ON; W6 makes separators and terminators ON.
  if (text != nullptr && (present & (kNumberRules | class_bit(BidiClass::ON)))) {
    bracket_pairs(classes, text, types, size, positions, sos, embedding, nullptr);
  }
}

void ParagraphResolver::resolve_sequence(const BidiClass* classes, const char32_t* text, const BidiClass* initial,
                                          BidiClass* types, std::size_t size, const std::uint32_t* positions,
                                          std::uint8_t level, BidiClass sos, BidiClass eos,
                                          std::uint8_t* levels, std::uint32_t present) {
  const BidiClass embedding = (level & 1) ? BidiClass::R : BidiClass::L;
  weak_and_brackets(classes, text, initial, types, size, positions, sos, embedding, present);
  const Raise raise(level);
  if (positions == nullptr) {
    implicit_levels(types, size, level, sos, eos, embedding, raise.of, levels, [](std::size_t k) { return k; });
  } else {
    implicit_levels(types, size, level, sos, eos, embedding, raise.of, levels,
                    [positions](std::size_t k) { return positions[k]; });
  }
}

std::size_t ParagraphResolver::sequence_runs(const BidiClass* classes, const BidiClass* types, std::size_t size,
                                            std::uint8_t level, std::vector<LevelRun>& runs) {
  // The sequence is the paragraph, so sos and eos are the embedding direction, and the neutrals
  // are B, S, WS and ON, which stand together.
  static_assert(static_cast<int>(BidiClass::S) == static_cast<int>(BidiClass::B) + 1 &&
                static_cast<int>(BidiClass::WS) == static_cast<int>(BidiClass::B) + 2 &&
                static_cast<int>(BidiClass::ON) == static_cast<int>(BidiClass::B) + 3);
  const auto neutral = [](BidiClass t) { return t >= BidiClass::B && t <= BidiClass::ON; };
  const auto toward = [](BidiClass t) { return t == BidiClass::L ? BidiClass::L : BidiClass::R; };
  const BidiClass embedding = (level & 1) ? BidiClass::R : BidiClass::L;
  const Raise raise(level);
  const auto level_of = [&](BidiClass t) { return static_cast<std::uint8_t>(level + raise.of[static_cast<int>(t)]); };

  // The run being built is written out when the next one's level differs.
  std::size_t count = 0;
  LevelRun run{0, 0, level};
  const auto add = [&](std::size_t first, std::size_t end, std::uint8_t value) {  // [first, end), not empty
    if (value != run.level) {
      if (first > 0) {
        if (count == runs.size()) runs.resize(2 * count + 16);
        runs[count++] = run;
      }
      run.first = static_cast<std::uint32_t>(first);
      run.level = value;
    }
    run.last = static_cast<std::uint32_t>(end - 1);
  };

  // L1: white space and separators at the end take the paragraph level whatever their own, by
  // their original classes (a mark after a space resolves as white space, but is none).
  std::size_t trail = size;
  while (trail > 0 && classes[trail - 1] >= BidiClass::B && classes[trail - 1] <= BidiClass::WS) --trail;
  std::size_t k = 0;
  // Neutrals at the start lie after sos, the embedding direction, so they take the paragraph
  // level (N1, N2).
  if (k < trail && neutral(types[k])) {
    k = std::min(neutral_end(types, k), trail);
    add(0, k, level);
  }
  while (k < trail) {
    const BidiClass t = types[k];  // not a neutral
    const std::uint8_t value = level_of(t);
    if (t == BidiClass::EN || t == BidiClass::AN) {
      // Numbers take the same level only side by side: neutrals between them count them as R.
      const std::size_t end = class_end(types, k, BidiClass::EN, BidiClass::AN, false);
      add(k, end, value);
      k = end;
      if (k < trail && neutral(types[k])) {
        const std::size_t after = std::min(neutral_end(types, k), trail);
        const BidiClass side = after == trail ? embedding : toward(types[after]);
        add(k, after, level_of(side == BidiClass::R ? BidiClass::R : embedding));
        k = after;
      }
      continue;
    }
    // A strong class: the characters of its direction and the neutrals between them take its
    // level. The scan stops at a character of another level or direction.
    const BidiClass other = t == BidiClass::L ? BidiClass::L : t == BidiClass::R ? BidiClass::AL : BidiClass::R;
    const std::size_t end = std::min(class_end(types, k, t, other, true), trail);
    std::size_t neutrals = end;  // the neutrals before `end`, between this direction and the next
    while (neutral(types[neutrals - 1])) --neutrals;
    const BidiClass side = end == trail ? embedding : toward(types[end]);
    const std::uint8_t between = level_of(side == toward(t) ? side : embedding);
    if (neutrals < end && between != value) {
      add(k, neutrals, value);
      add(neutrals, end, between);
    } else {
      add(k, end, value);
    }
    k = end;
  }
  if (trail < size) add(trail, size, level);
  if (size > 0) {
    if (count == runs.size()) runs.resize(2 * count + 16);
    runs[count++] = run;
  }
  // L2 for levels between the paragraph's and two above it: at the paragraph level 1 every run
  // is reversed once, at 0 every stretch of runs above it; the reversal at the highest level
  // moves no run.
  LevelRun* const listed = runs.data();
  if (level & 1) {
    std::reverse(listed, listed + count);
  } else {
    for (std::size_t k = 0; k < count;) {
      if (listed[k].level == 0) {
        ++k;
        continue;
      }
      std::size_t end = k + 1;
      while (end < count && listed[end].level > 0) ++end;
      std::reverse(listed + k, listed + end);
      k = end;
    }
  }
  return count;
}

// N0.
void ParagraphResolver::bracket_pairs(const BidiClass* classes, const char32_t* text, BidiClass* types,
                                       std::size_t size, const std::uint32_t* positions, BidiClass sos,
                                       BidiClass embedding, const std::vector<std::uint32_t>* brackets) {
  auto at = [positions](std::size_t k) { return positions != nullptr ? positions[k] : k; };

  // BD16: pairs from a stack of 63 openers; an overflow ends the search, keeping pairs found.
  struct Opener {
    char32_t closer;
    std::uint32_t index;
  };
  constexpr std::size_t kStackSize = 63;
  Opener stack[kStackSize];
  std::size_t depth = 0;
  pairs_.clear();
  // Brackets are ON: the characters between are skipped 16 at a time, unless they are listed.
  std::size_t listed = 0;
  const auto next = [&](std::size_t k) -> std::size_t {
    if (brackets != nullptr) return listed < brackets->size() ? (*brackets)[listed++] : size;
    return next_class_in(types, k, size, class_bit(BidiClass::ON), BidiClass::ON, BidiClass::ON, BidiClass::L);
  };
  for (std::size_t k = 0; (k = next(k)) < size; ++k) {
    char32_t c = text[at(k)];
    ucd::BracketType kind = ucd::bracket_type(c);
    if (kind == ucd::BracketType::Open) {
      if (depth == kStackSize) break;
      stack[depth++] = {canonical_bracket(ucd::paired_bracket(c)), static_cast<std::uint32_t>(k)};
    } else if (kind == ucd::BracketType::Close) {
      char32_t closer = canonical_bracket(c);
      for (std::size_t d = depth; d-- > 0;) {
        if (stack[d].closer == closer) {
          pairs_.push_back({stack[d].index, static_cast<std::uint32_t>(k)});
          depth = d;
          break;
        }
      }
    }
  }
  if (pairs_.empty()) return;
  std::sort(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) { return a.open < b.open; });

  // Pairs in the order of their openers; each sees the brackets resolved before it. The strong
  // direction before an opener is tracked by one forward scan: nothing before the current
  // opener changes after it is passed.
  std::size_t scanned = 0;
  BidiClass before = sos;
  for (const Pair& pair : pairs_) {
    bool found_embedding = false, found_opposite = false;
    for (std::size_t k = pair.open + 1; k < pair.close; ++k) {
      BidiClass d = strong_direction(types[k]);
      if (d == embedding) {
        found_embedding = true;
        break;
      }
      if (d != BidiClass::ON) found_opposite = true;
    }
    BidiClass resolved;
    if (found_embedding) {
      resolved = embedding;  // N0 b
    } else if (found_opposite) {
      for (; scanned < pair.open; ++scanned) {
        BidiClass d = strong_direction(types[scanned]);
        if (d != BidiClass::ON) before = d;
      }
      resolved = before;  // N0 c1 (opposite before too) or c2 (embedding direction before)
    } else {
      continue;  // N0 d
    }
    // Marks that followed a bracket before W1 follow its new direction too.
    for (std::uint32_t bracket : {pair.open, pair.close}) {
      types[bracket] = resolved;
      for (std::size_t k = bracket + 1;
           k < size && (classes ? classes[at(k)] : ucd::bidi_class(text[at(k)])) == BidiClass::NSM; ++k) {
        types[k] = resolved;
      }
    }
  }
}

}  // namespace mirvane::bidi
