// Rules that run on one isolating run sequence: weak types (W1-W7), bracket pairs (N0),
// neutrals (N1, N2) and implicit levels (I1, I2). The sequence's current classes lie in one
// contiguous array; its positions in the paragraph are given beside it, or are the paragraph's
// own when it has no explicit formatting (the common case, which then needs no copy).

#include <algorithm>

#include "text/bidi.h"

namespace mirvane::bidi {

using ucd::BidiClass;

namespace {

bool is_isolate_control(BidiClass c) {
  return c == BidiClass::LRI || c == BidiClass::RLI || c == BidiClass::FSI || c == BidiClass::PDI;
}

// BD: neutral and isolate formatting characters.
bool is_neutral(BidiClass c) {
  return c == BidiClass::B || c == BidiClass::S || c == BidiClass::WS || c == BidiClass::ON ||
         is_isolate_control(c);
}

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

void weak_types(BidiClass* types, std::size_t size, BidiClass sos) {

  // W1: a mark takes the class before it (ON after an isolate control, sos at the start).
  // W2: a European number after Arabic letters (back to sos) becomes an Arabic number.
  // W3: AL becomes R. One pass: W1's result feeds W2 and W3 as if they ran after it.
  BidiClass before_mark = sos;
  BidiClass last_strong = sos;
  for (std::size_t k = 0; k < size; ++k) {
    BidiClass t = types[k];
    if (t == BidiClass::NSM) {
      t = before_mark;
    } else {
      before_mark = is_isolate_control(t) ? BidiClass::ON : t;
    }
    if (t == BidiClass::L || t == BidiClass::R) {
      last_strong = t;
    } else if (t == BidiClass::AL) {
      last_strong = BidiClass::AL;
      t = BidiClass::R;
    } else if (t == BidiClass::EN && last_strong == BidiClass::AL) {
      t = BidiClass::AN;
    }
    types[k] = t;
  }

  // W4: one separator between two numbers of the same kind joins them (ES only for EN).
  for (std::size_t k = 1; k + 1 < size; ++k) {
    BidiClass t = types[k];
    if (t == BidiClass::ES) {
      if (types[k - 1] == BidiClass::EN && types[k + 1] == BidiClass::EN) types[k] = BidiClass::EN;
    } else if (t == BidiClass::CS) {
      BidiClass prev = types[k - 1];
      if ((prev == BidiClass::EN || prev == BidiClass::AN) && types[k + 1] == prev) types[k] = prev;
    }
  }

  // W5: terminators next to a European number become European numbers.
  // W6: remaining separators and terminators become ON.
  for (std::size_t k = 0; k < size;) {
    BidiClass t = types[k];
    if (t == BidiClass::ET) {
      std::size_t end = k;
      while (end < size && types[end] == BidiClass::ET) ++end;
      bool number = (k > 0 && types[k - 1] == BidiClass::EN) || (end < size && types[end] == BidiClass::EN);
      std::fill(types + k, types + end, number ? BidiClass::EN : BidiClass::ON);
      k = end;
      continue;
    }
    if (t == BidiClass::ES || t == BidiClass::CS) types[k] = BidiClass::ON;
    ++k;
  }

  // W7: a European number after L (back to sos) becomes L.
  last_strong = sos;
  for (std::size_t k = 0; k < size; ++k) {
    BidiClass t = types[k];
    if (t == BidiClass::L || t == BidiClass::R) {
      last_strong = t;
    } else if (t == BidiClass::EN && last_strong == BidiClass::L) {
      types[k] = BidiClass::L;
    }
  }
}

// N1, N2.
void neutral_types(BidiClass* types, std::size_t size, BidiClass sos, BidiClass eos, BidiClass embedding) {
  for (std::size_t k = 0; k < size;) {
    if (!is_neutral(types[k])) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < size && is_neutral(types[end])) ++end;
    BidiClass before = k == 0 ? sos : strong_direction(types[k - 1]);
    BidiClass after = end == size ? eos : strong_direction(types[end]);
    std::fill(types + k, types + end, before == after ? before : embedding);
    k = end;
  }
}

}  // namespace

void ParagraphResolver::_resolve_sequence(const BidiClass* classes, const char32_t* text, BidiClass* types,
                                          std::size_t size, const std::uint32_t* positions,
                                          std::uint8_t level, BidiClass sos, BidiClass eos,
                                          std::uint8_t* levels) {
  BidiClass embedding = (level & 1) ? BidiClass::R : BidiClass::L;
  weak_types(types, size, sos);
  if (text != nullptr) _bracket_pairs(classes, text, types, size, positions, sos, embedding);
  neutral_types(types, size, sos, eos, embedding);

  // I1, I2, by a table of raises indexed by the resolved class (L, R, EN or AN by now).
  std::uint8_t raise[static_cast<int>(BidiClass::PDI) + 1] = {};
  if (level & 1) {
    raise[static_cast<int>(BidiClass::L)] = 1;
    raise[static_cast<int>(BidiClass::EN)] = 1;
    raise[static_cast<int>(BidiClass::AN)] = 1;
  } else {
    raise[static_cast<int>(BidiClass::R)] = 1;
    raise[static_cast<int>(BidiClass::EN)] = 2;
    raise[static_cast<int>(BidiClass::AN)] = 2;
  }
  if (positions == nullptr) {
    for (std::size_t k = 0; k < size; ++k) {
      levels[k] = static_cast<std::uint8_t>(level + raise[static_cast<int>(types[k])]);
    }
  } else {
    for (std::size_t k = 0; k < size; ++k) {
      levels[positions[k]] = static_cast<std::uint8_t>(level + raise[static_cast<int>(types[k])]);
    }
  }
}

// N0.
void ParagraphResolver::_bracket_pairs(const BidiClass* classes, const char32_t* text, BidiClass* types,
                                       std::size_t size, const std::uint32_t* positions, BidiClass sos,
                                       BidiClass embedding) {
  auto at = [positions](std::size_t k) { return positions != nullptr ? positions[k] : k; };

  // BD16: pairs from a stack of 63 openers; an overflow ends the search, keeping pairs found.
  struct Opener {
    char32_t closer;
    std::uint32_t index;
  };
  constexpr std::size_t kStackSize = 63;
  Opener stack[kStackSize];
  std::size_t depth = 0;
  _pairs.clear();
  for (std::size_t k = 0; k < size; ++k) {
    if (types[k] != BidiClass::ON) continue;
    char32_t c = text[at(k)];
    ucd::BracketType kind = ucd::bracket_type(c);
    if (kind == ucd::BracketType::Open) {
      if (depth == kStackSize) break;
      stack[depth++] = {canonical_bracket(ucd::paired_bracket(c)), static_cast<std::uint32_t>(k)};
    } else if (kind == ucd::BracketType::Close) {
      char32_t closer = canonical_bracket(c);
      for (std::size_t d = depth; d-- > 0;) {
        if (stack[d].closer == closer) {
          _pairs.push_back({stack[d].index, static_cast<std::uint32_t>(k)});
          depth = d;
          break;
        }
      }
    }
  }
  if (_pairs.empty()) return;
  std::sort(_pairs.begin(), _pairs.end(), [](const Pair& a, const Pair& b) { return a.open < b.open; });

  // Pairs in the order of their openers; each sees the brackets resolved before it. The strong
  // direction before an opener is tracked by one forward scan: nothing before the current
  // opener changes after it is passed.
  std::size_t scanned = 0;
  BidiClass before = sos;
  for (const Pair& pair : _pairs) {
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
      for (std::size_t k = bracket + 1; k < size && classes[at(k)] == BidiClass::NSM; ++k) {
        types[k] = resolved;
      }
    }
  }
}

}  // namespace mirvane::bidi
