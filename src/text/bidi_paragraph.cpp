// Paragraph phase of the bidirectional algorithm: the paragraph level (P2, P3), explicit levels
// and directions (X1-X8), level runs and isolating run sequences (X9, X10). The implicit rules
// that run on each sequence are in bidi_implicit.cpp.
//
// Characters removed by X9 stay in the arrays; level runs and sequences skip them. Each
// isolating run sequence is gathered as a list of positions and its classes copied into one
// contiguous buffer, so the weak and neutral rules walk plain arrays. A paragraph without
// explicit formatting or boundary neutrals is one sequence at the paragraph level and is
// resolved in place.

#include <algorithm>

#include "text/bidi.h"

namespace mirvane::bidi {

using ucd::BidiClass;

namespace {

constexpr std::uint32_t kNoMatch = UINT32_MAX;

bool is_isolate_initiator(BidiClass c) {
  return c == BidiClass::LRI || c == BidiClass::RLI || c == BidiClass::FSI;
}

// P2 over [begin, end): L, R (for R and AL) or ON when there is no strong character. Isolates
// are skipped by jumping to their matching PDI (BD9), so nested isolates cost nothing extra.
BidiClass first_strong(const BidiClass* classes, std::size_t begin, std::size_t end,
                       const std::uint32_t* matching_pdi) {
  for (std::size_t i = begin; i < end; ++i) {
    BidiClass c = classes[i];
    if (c == BidiClass::L) return BidiClass::L;
    if (c == BidiClass::R || c == BidiClass::AL) return BidiClass::R;
    if (is_isolate_initiator(c)) {
      if (matching_pdi == nullptr || matching_pdi[i] == kNoMatch) return BidiClass::ON;
      i = matching_pdi[i];
    }
  }
  return BidiClass::ON;
}

std::uint8_t least_odd_above(std::uint8_t level) { return static_cast<std::uint8_t>((level + 1) | 1); }
std::uint8_t least_even_above(std::uint8_t level) { return static_cast<std::uint8_t>((level + 2) & ~1); }

}  // namespace

std::uint8_t detect_paragraph_level(const BidiClass* classes, std::size_t size) {
  // The depth count is BD9's matching without the array: a PDI closes the innermost isolate.
  std::size_t depth = 0;
  for (std::size_t i = 0; i < size; ++i) {
    BidiClass c = classes[i];
    if (is_isolate_initiator(c)) {
      ++depth;
    } else if (c == BidiClass::PDI) {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (c == BidiClass::L) return 0;
      if (c == BidiClass::R || c == BidiClass::AL) return 1;
    }
  }
  return 0;
}

std::uint8_t ParagraphResolver::resolve(const BidiClass* classes, const char32_t* text,
                                        std::size_t size, Direction direction,
                                        std::uint8_t* levels, std::uint32_t present) {
  if (types_.size() < size) types_.resize(size);
  constexpr std::uint32_t kIsolateInitiators =
      class_bit(BidiClass::LRI) | class_bit(BidiClass::RLI) | class_bit(BidiClass::FSI);
  const bool has_isolates = (present & kIsolateInitiators) != 0;
  const bool has_explicit = (present & kExplicitOrBoundary) != 0;

  // BD9: the matching PDI of each isolate initiator, and for a matched PDI its initiator.
  const std::uint32_t* matching = nullptr;
  if (has_isolates) {
    matching_pdi_.assign(size, kNoMatch);
    sequence_.clear();  // as the stack of open initiators
    for (std::size_t i = 0; i < size; ++i) {
      if (is_isolate_initiator(classes[i])) {
        sequence_.push_back(static_cast<std::uint32_t>(i));
      } else if (classes[i] == BidiClass::PDI && !sequence_.empty()) {
        matching_pdi_[sequence_.back()] = static_cast<std::uint32_t>(i);
        matching_pdi_[i] = sequence_.back();
        sequence_.pop_back();
      }
    }
    matching = matching_pdi_.data();
  } else {
    matching_pdi_.clear();
  }

  // P2, P3.
  std::uint8_t paragraph_level = 0;
  if (direction == Direction::RightToLeft) {
    paragraph_level = 1;
  } else if (direction == Direction::Auto) {
    paragraph_level = first_strong(classes, 0, size, matching) == BidiClass::R ? 1 : 0;
  }

  if (!has_explicit) {
    BidiClass direction_class = (paragraph_level & 1) ? BidiClass::R : BidiClass::L;
    resolve_sequence(classes, text, classes, types_.data(), size, nullptr, paragraph_level, direction_class,
                      direction_class, levels, present);
    return paragraph_level;
  }

  std::copy(classes, classes + size, types_.begin());
  explicit_levels(classes, size, paragraph_level, levels);
  level_runs(classes, size, levels);
  resolve_sequences(classes, text, paragraph_level, levels, present);

  // Removed characters keep their place: they take the level of the character before them.
  std::uint8_t previous = paragraph_level;
  for (std::size_t i = 0; i < size; ++i) {
    if (is_removed_by_x9(classes[i])) {
      levels[i] = previous;
    } else {
      previous = levels[i];
    }
  }
  return paragraph_level;
}

std::uint8_t ParagraphResolver::resolve_in_place(BidiClass* classes, const char32_t* text, std::size_t size,
                                                 std::uint8_t* levels) {
  const std::uint8_t paragraph_level = first_strong(classes, 0, size, nullptr) == BidiClass::R ? 1 : 0;
  const BidiClass direction_class = (paragraph_level & 1) ? BidiClass::R : BidiClass::L;
  resolve_sequence(nullptr, text, classes, classes, size, nullptr, paragraph_level, direction_class, direction_class,
                    levels, ~std::uint32_t{0});
  return paragraph_level;
}

std::size_t ParagraphResolver::resolve_runs(const BidiClass* classes, const char32_t* text, std::size_t size,
                                            std::vector<LevelRun>& runs, std::uint32_t present) {
  if (present & (class_bit(BidiClass::S) | class_bit(BidiClass::B))) {
    // L1 sets separators apart from the neutrals around them: they take the way through levels.
    if (levels_.size() < size) levels_.resize(size);
    const std::uint8_t paragraph_level = resolve(classes, text, size, Direction::Auto, levels_.data(), present);
    visual_runs(classes, levels_.data(), size, paragraph_level, runs, present);
    return runs.size();
  }
  const std::uint8_t paragraph_level = first_strong(classes, 0, size, nullptr) == BidiClass::R ? 1 : 0;
  const BidiClass direction_class = (paragraph_level & 1) ? BidiClass::R : BidiClass::L;
  if (types_.size() < size + kPadding) types_.resize(size + kPadding);
  std::copy(classes, classes + size, types_.begin());
  std::fill_n(types_.begin() + static_cast<std::ptrdiff_t>(size), kPadding, static_cast<BidiClass>(0xFF));
  weak_and_brackets(classes, text, types_.data(), types_.data(), size, nullptr, direction_class, direction_class,
                    present, true);
  return sequence_runs(classes, types_.data(), size, paragraph_level, runs);
}

// X1-X8.
void ParagraphResolver::explicit_levels(const BidiClass* classes, std::size_t size,
                                         std::uint8_t paragraph_level, std::uint8_t* levels) {
  struct Entry {
    std::uint8_t level;
    BidiClass override_status;  // ON for neutral
    bool isolate;
  };
  // X1: room for kMaxDepth + 1 levels (0..125) and the paragraph's own entry.
  Entry stack[kMaxDepth + 2];
  std::size_t top = 0;
  stack[0] = {paragraph_level, BidiClass::ON, false};
  std::size_t overflow_isolates = 0, overflow_embeddings = 0, valid_isolates = 0;
  const std::uint32_t* matching = matching_pdi_.empty() ? nullptr : matching_pdi_.data();

  for (std::size_t i = 0; i < size; ++i) {
    BidiClass c = classes[i];
    switch (c) {
      case BidiClass::RLE:
      case BidiClass::LRE:
      case BidiClass::RLO:
      case BidiClass::LRO: {
        // X2-X5.
        levels[i] = stack[top].level;
        bool rtl = c == BidiClass::RLE || c == BidiClass::RLO;
        std::uint8_t level = rtl ? least_odd_above(stack[top].level) : least_even_above(stack[top].level);
        if (level <= kMaxDepth && overflow_isolates == 0 && overflow_embeddings == 0) {
          BidiClass status = c == BidiClass::RLO   ? BidiClass::R
                             : c == BidiClass::LRO ? BidiClass::L
                                                   : BidiClass::ON;
          stack[++top] = {level, status, false};
        } else if (overflow_isolates == 0) {
          ++overflow_embeddings;
        }
        break;
      }
      case BidiClass::RLI:
      case BidiClass::LRI:
      case BidiClass::FSI: {
        // X5a-X5c.
        levels[i] = stack[top].level;
        if (stack[top].override_status != BidiClass::ON) types_[i] = stack[top].override_status;
        bool rtl = c == BidiClass::RLI;
        if (c == BidiClass::FSI) {
          std::size_t end = matching[i] == kNoMatch ? size : matching[i];
          rtl = first_strong(classes, i + 1, end, matching) == BidiClass::R;
        }
        std::uint8_t level = rtl ? least_odd_above(stack[top].level) : least_even_above(stack[top].level);
        if (level <= kMaxDepth && overflow_isolates == 0 && overflow_embeddings == 0) {
          ++valid_isolates;
          stack[++top] = {level, BidiClass::ON, true};
        } else {
          ++overflow_isolates;
        }
        break;
      }
      case BidiClass::PDI:
        // X6a.
        if (overflow_isolates > 0) {
          --overflow_isolates;
        } else if (valid_isolates > 0) {
          overflow_embeddings = 0;
          while (!stack[top].isolate) --top;
          --top;
          --valid_isolates;
        }
        levels[i] = stack[top].level;
        if (stack[top].override_status != BidiClass::ON) types_[i] = stack[top].override_status;
        break;
      case BidiClass::PDF:
        // X7.
        if (overflow_isolates > 0) {
        } else if (overflow_embeddings > 0) {
          --overflow_embeddings;
        } else if (!stack[top].isolate && top > 0) {
          --top;
        }
        levels[i] = stack[top].level;
        break;
      case BidiClass::B:
        // X8: only the last character of a paragraph.
        levels[i] = paragraph_level;
        break;
      case BidiClass::BN:
        levels[i] = stack[top].level;
        break;
      default:
        // X6.
        levels[i] = stack[top].level;
        if (stack[top].override_status != BidiClass::ON) types_[i] = stack[top].override_status;
        break;
    }
  }
}

// X9, X10: level runs over the characters that are not removed.
void ParagraphResolver::level_runs(const BidiClass* classes, std::size_t size,
                                    const std::uint8_t* levels) {
  runs_.clear();
  for (std::size_t i = 0; i < size; ++i) {
    if (is_removed_by_x9(classes[i])) continue;
    auto position = static_cast<std::uint32_t>(i);
    if (!runs_.empty() && runs_.back().level == levels[i]) {
      runs_.back().last = position;
    } else {
      runs_.push_back({position, position, levels[i]});
    }
  }
}

// X10: chains level runs into isolating run sequences (BD13) and resolves each.
void ParagraphResolver::resolve_sequences(const BidiClass* classes, const char32_t* text,
                                           std::uint8_t paragraph_level, std::uint8_t* levels, std::uint32_t present) {
  const std::uint32_t* matching = matching_pdi_.empty() ? nullptr : matching_pdi_.data();
  auto direction_of = [](std::uint8_t level) { return (level & 1) ? BidiClass::R : BidiClass::L; };

  for (std::size_t r = 0; r < runs_.size(); ++r) {
    std::uint32_t first = runs_[r].first;
    // A run that starts with a matched PDI continues the sequence of its initiator.
    if (matching != nullptr && classes[first] == BidiClass::PDI && matching[first] != kNoMatch) {
      continue;
    }
    std::uint8_t level = runs_[r].level;
    std::uint8_t before = r > 0 ? runs_[r - 1].level : paragraph_level;

    sequence_.clear();
    std::size_t run = r;
    for (;;) {
      for (std::uint32_t i = runs_[run].first; i <= runs_[run].last; ++i) {
        if (!is_removed_by_x9(classes[i])) sequence_.push_back(i);
      }
      std::uint32_t last = runs_[run].last;
      if (matching == nullptr || !is_isolate_initiator(classes[last]) || matching[last] == kNoMatch) {
        break;
      }
      auto next = std::lower_bound(runs_.begin() + static_cast<std::ptrdiff_t>(run) + 1, runs_.end(),
                                   matching[last], [](const Run& x, std::uint32_t p) { return x.first < p; });
      if (next == runs_.end() || next->first != matching[last]) break;
      run = static_cast<std::size_t>(next - runs_.begin());
    }

    std::uint32_t last = runs_[run].last;
    std::uint8_t after = paragraph_level;
    if (!is_isolate_initiator(classes[last]) && run + 1 < runs_.size()) after = runs_[run + 1].level;

    sequence_types_.resize(sequence_.size());
    for (std::size_t k = 0; k < sequence_.size(); ++k) sequence_types_[k] = types_[sequence_[k]];
    resolve_sequence(classes, text, sequence_types_.data(), sequence_types_.data(), sequence_.size(),
                      sequence_.data(), level,
                      direction_of(std::max(level, before)), direction_of(std::max(level, after)), levels,
                      present);
  }
}

}  // namespace mirvane::bidi
