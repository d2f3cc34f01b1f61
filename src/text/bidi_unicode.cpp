#include "text/bidi_unicode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "text/bidi.h"
#include "text/bidi_reorder.h"
#include "text/ucd.h"
#include "text/utf8_codec.h"

namespace mirvane {

using ucd::BidiClass;

namespace {

// The marks LRM, RLM and ALM, which the result leaves out with the explicit formatting
// characters.
bool is_dropped_mark(char32_t c) { return (c | 1) == 0x200F || c == 0x061C; }

// L4's mirror of an ON character: the ASCII brackets without a table lookup.
char32_t mirrored(char32_t c) {
  if (c >= 0x80) return ucd::mirror(c);
  switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'<': return U'>';
    case U'>': return U'<';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    default: return c;
  }
}

// Explicit formatting characters, which the result leaves out.
bool is_dropped(char32_t c, BidiClass cls) {
  return (cls >= BidiClass::LRE && cls <= BidiClass::PDI) || is_dropped_mark(c);
}

constexpr std::uint32_t bit(BidiClass c) { return 1u << static_cast<unsigned>(c); }

constexpr std::uint32_t kExplicit = bit(BidiClass::LRE) | bit(BidiClass::LRO) | bit(BidiClass::RLE) |
                                    bit(BidiClass::RLO) | bit(BidiClass::PDF) | bit(BidiClass::LRI) |
                                    bit(BidiClass::RLI) | bit(BidiClass::FSI) | bit(BidiClass::PDI);
constexpr std::uint32_t kRightToLeft = bit(BidiClass::R) | bit(BidiClass::AL);

// A paragraph with none of these classes resolves to level 0 throughout: P2 gives 0, W7 turns
// every European number into L and the neutrals between L and sos/eos L become L.
constexpr std::uint32_t kNotPlainLeftToRight = kRightToLeft | bit(BidiClass::AN) | kExplicit;
// A paragraph with R or AL and none of these resolves to level 1 throughout: P2 gives 1, marks
// take R or ON (W1), separators and terminators become ON (W6), and every neutral lies between
// R or sos/eos R (N0, N1). Trailing white space stays at 1 (L1).
constexpr std::uint32_t kNotPlainRightToLeft = bit(BidiClass::L) | bit(BidiClass::EN) | bit(BidiClass::AN) | kExplicit;

// The buffers of one reordering.
struct Workspace {
  std::vector<BidiClass> classes;
  UnicodeBidi::Buffers line;
};

// Texts up to this many characters take a kept workspace; a longer one's buffers are freed after it.
constexpr std::size_t kKeptCapacity = 1 << 14;

// Workspaces kept between calls, so that reordering line by line allocates only its result.
// Lock-free, so that no caller waits; a caller that finds none makes one, and one given back
// when every slot is full is freed. Each thread starts at a slot of its own, on a cache line of
// its own, so that threads reordering at once do not contend. Not a thread_local workspace:
// with MinGW's emulated TLS the destructor of a thread_local runs on storage already freed
// when the thread ends.
class WorkspaceCache {
 public:
  std::unique_ptr<Workspace> take() {
    const std::size_t first = home_slot();
    for (std::size_t i = 0; i < kSlots; ++i) {
      std::atomic<Workspace*>& slot = slots_[(first + i) % kSlots].workspace;
      if (slot.load(std::memory_order_relaxed) == nullptr) continue;
      if (Workspace* w = slot.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<Workspace>(w);
    }
    return std::make_unique<Workspace>();
  }
  void give_back(std::unique_ptr<Workspace> work) {
    const std::size_t first = home_slot();
    for (std::size_t i = 0; i < kSlots; ++i) {
      Workspace* empty = nullptr;
      if (slots_[(first + i) % kSlots].workspace.compare_exchange_strong(empty, work.get(), std::memory_order_release,
                                                                          std::memory_order_relaxed)) {
        work.release();
        return;
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 16;
  struct alignas(64) Slot {
    std::atomic<Workspace*> workspace{nullptr};
  };
  // Trivially destructible, so safe as a thread_local everywhere.
  static std::size_t home_slot() {
    static std::atomic<std::size_t> next{0};
    thread_local std::size_t home = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return home;
  }
  std::array<Slot, kSlots> slots_{};
};

// Lives as long as the process: reorderings may run on threads that outlast static destruction.
WorkspaceCache& workspace_cache() {
  static WorkspaceCache* const cache = new WorkspaceCache;
  return *cache;
}

// Where a reordering writes: straight into a buffer sized beforehand, or through a small buffer
// handed to a sink whenever it fills.
struct PointerOut {
  char32_t* next;
  void put(char32_t c) { *next++ = c; }
};

// UTF-8 straight into a buffer with room for 4 bytes a character.
struct Utf8Out {
  unsigned char* next;
  void put(char32_t c) { next = utf8::encode(c, next); }
};

class SinkOut {
 public:
  explicit SinkOut(const BidiReorder::Sink& sink) : sink_(sink) {}
  void put(char32_t c) {
    buffer_[size_++] = c;
    if (size_ == kSize) flush();
  }
  void flush() {
    if (size_ > 0) sink_(std::u32string_view(buffer_, size_));
    size_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 4096;
  const BidiReorder::Sink& sink_;
  char32_t buffer_[kSize];
  std::size_t size_ = 0;
};

// The levels of one paragraph, reset for its line (L1). One without explicit formatting is
// resolved over its own classes, which that overwrites: says whether it was.
bool resolve_line_levels(BidiClass* cls, const char32_t* chars, std::size_t length, std::uint32_t present,
                         std::vector<std::uint8_t>& levels, bidi::ParagraphResolver& resolver) {
  if (levels.size() < length) levels.resize(length);
  const bool in_place = (present & bidi::kExplicitOrBoundary) == 0;
  const std::uint8_t paragraph_level =
      in_place ? resolver.resolve_in_place(cls, chars, length, levels.data())
               : resolver.resolve(cls, chars, length, bidi::Direction::Auto, levels.data(), present);
  resolver.release();
  bidi::reset_line_levels(chars, levels.data(), length, paragraph_level, present);
  return in_place;
}

// Reorders the paragraphs of `text` (its classes in `classes`) into `out`. With `frugal`, a
// paragraph's runs are emitted from its levels rather than listed, and one without explicit
// formatting is resolved over its own classes, so that a long text costs two bytes a character
// beyond itself (its classes and levels).
// `present_all` is classes_present of the whole text: without a separator it is the one
// paragraph's.
// `marks` says whether the text may hold LRM, RLM or ALM.
// With `direct`, a paragraph without explicit formatting goes from its classes to its runs
// with no level for each character (ParagraphResolver::resolve_runs); the other callers keep
// the path through the levels, so that the two are compared.
template <typename Out>
void reorder_paragraphs(std::u32string_view text, BidiClass* classes, UnicodeBidi::Buffers& work, Out& out, bool frugal,
                        std::uint32_t present_all, bool marks = true, bool direct = false) {
  const std::size_t size = text.size();
  std::vector<std::uint8_t>& levels = work.levels;
  std::vector<bidi::LevelRun>& runs = work.runs;
  bidi::ParagraphResolver& resolver = work.resolver;
  const bool one_paragraph = (present_all & bit(BidiClass::B)) == 0;
  std::size_t start = 0;
  for (;;) {
    // Classes are bytes: the paragraph's end is found like a byte in a string.
    const void* separator = !one_paragraph && start < size
                                ? std::memchr(classes + start, static_cast<int>(BidiClass::B), size - start)
                                : nullptr;
    const std::size_t end = separator ? static_cast<std::size_t>(static_cast<const BidiClass*>(separator) - classes) : size;
    const std::uint32_t present = one_paragraph ? present_all : bidi::classes_present(classes + start, end - start);
    const std::size_t length = end - start;
    const char32_t* chars = text.data() + start;
    BidiClass* cls = classes + start;

    if ((present & kNotPlainLeftToRight) == 0) {
      for (std::size_t i = 0; i < length; ++i) {
        if (!is_dropped(chars[i], cls[i])) out.put(chars[i]);
      }
    } else if ((present & kNotPlainRightToLeft) == 0) {
      for (std::size_t i = length; i-- > 0;) {
        char32_t c = chars[i];
        if (cls[i] == BidiClass::ON) c = mirrored(c);
        else if (is_dropped(c, cls[i])) continue;
        out.put(c);
      }
    } else if (frugal) {
      const bool in_place = resolve_line_levels(cls, chars, length, present, levels, resolver);
      // Resolved in place, the classes are gone: each character's own is looked up again.
      bidi::emit_visual_runs(levels.data(), length, [&](std::uint32_t first, std::uint32_t last, bool backwards) {
        if (backwards) {
          for (std::size_t i = last + std::size_t{1}; i-- > first;) {
            char32_t c = chars[i];
            const BidiClass original = in_place ? ucd::bidi_class(c) : cls[i];
            if (original == BidiClass::ON) c = ucd::mirror(c);
            else if (is_dropped(c, original)) continue;
            out.put(c);
          }
        } else {
          for (std::size_t i = first; i <= last; ++i) {
            if (!is_dropped(chars[i], in_place ? ucd::bidi_class(chars[i]) : cls[i])) out.put(chars[i]);
          }
        }
      });
    } else {
      std::size_t count;
      if (direct && (present & bidi::kExplicitOrBoundary) == 0) {
        count = resolver.resolve_runs(cls, chars, length, runs, present);
      } else {
        if (levels.size() < length) levels.resize(length);
        const std::uint8_t paragraph_level =
            resolver.resolve(cls, chars, length, bidi::Direction::Auto, levels.data(), present);
        bidi::visual_runs(cls, levels.data(), length, paragraph_level, runs, present);
        count = runs.size();
      }
      // Without explicit formatting only the marks are left out, and without them nothing.
      const bool formatting = (present & kExplicit) != 0;
      const bool dropping = formatting || marks;
      for (const bidi::LevelRun& run : std::span(runs.data(), count)) {
        if (run.level & 1) {
          for (std::size_t i = run.last + std::size_t{1}; i-- > run.first;) {
            char32_t c = chars[i];
            // L4; only ON characters have mirrors.
            if (cls[i] == BidiClass::ON) c = mirrored(c);
            else if (dropping && (formatting ? is_dropped(c, cls[i]) : is_dropped_mark(c))) continue;
            out.put(c);
          }
        } else if (formatting) {
          for (std::size_t i = run.first; i <= run.last; ++i) {
            if (!is_dropped(chars[i], cls[i])) out.put(chars[i]);
          }
        } else if (marks) {
          for (std::size_t i = run.first; i <= run.last; ++i) {
            if (!is_dropped_mark(chars[i])) out.put(chars[i]);
          }
        } else {
          for (std::size_t i = run.first; i <= run.last; ++i) out.put(chars[i]);
        }
      }
    }

    if (end == size) break;
    out.put(text[end]);
    start = end + 1;
  }
}

}  // namespace

std::u32string UnicodeBidi::reorder(std::u32string_view text) const {
  std::u32string out;
  reorder_append(text, out);
  return out;
}

void UnicodeBidi::reorder_append(std::u32string_view text, std::u32string& out) const {
  const bool keep = text.size() <= kKeptCapacity;
  std::unique_ptr<Workspace> taken = keep ? workspace_cache().take() : std::make_unique<Workspace>();
  Workspace& work = *taken;

  const std::size_t size = text.size();
  if (work.classes.size() < size) work.classes.resize(size);
  ucd::bidi_classes(text.data(), size, work.classes.data());

  const std::size_t kept_size = out.size();
  out.resize(kept_size + size);  // the result is never longer than the text
  PointerOut written{out.data() + kept_size};
  reorder_paragraphs(text, work.classes.data(), work.line, written, false, bidi::classes_present(work.classes.data(), size));
  out.resize(static_cast<std::size_t>(written.next - out.data()));
  if (keep) workspace_cache().give_back(std::move(taken));
}

void UnicodeBidi::reorder_to(std::u32string_view text, const Sink& sink) const {
  Workspace work;
  work.classes.resize(text.size());
  ucd::bidi_classes(text.data(), text.size(), work.classes.data());
  SinkOut out(sink);
  reorder_paragraphs(text, work.classes.data(), work.line, out, true, bidi::classes_present(work.classes.data(), text.size()));
  out.flush();
}

unsigned char* UnicodeBidi::reorder_utf8(std::u32string_view text, BidiClass* classes, std::uint32_t present,
                                         bool marks, Buffers& buffers, unsigned char* out) {
  Utf8Out written{out};
  reorder_paragraphs(text, classes, buffers, written, false, present, marks, true);
  return written.next;
}

namespace {

bool is_cluster_mark(char32_t c) {
  if (ucd::combining_class(c) > 0) return true;
  const ucd::GeneralCategory category = ucd::general_category(c);
  return category == ucd::GeneralCategory::Mn || category == ucd::GeneralCategory::Me;
}

}  // namespace

void UnicodeBidi::reorder_clusters_to(std::u32string_view text, const Sink& sink) const {
  // Each paragraph as reorder_to's frugal path takes it, with a cluster of a backwards run
  // written base first: two bytes a character beyond the text.
  const std::size_t size = text.size();
  std::vector<BidiClass> classes(size);
  ucd::bidi_classes(text.data(), size, classes.data());
  std::vector<std::uint8_t> levels;
  bidi::ParagraphResolver resolver;
  SinkOut out(sink);
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < size && classes[end] != BidiClass::B) ++end;
    const std::size_t length = end - start;
    const char32_t* chars = text.data() + start;
    BidiClass* cls = classes.data() + start;
    if (length > 0) {
      const std::uint32_t present = bidi::classes_present(cls, length);
      const bool in_place = resolve_line_levels(cls, chars, length, present, levels, resolver);
      const auto put = [&](std::size_t i, bool backwards) {
        char32_t c = chars[i];
        const BidiClass original = in_place ? ucd::bidi_class(c) : cls[i];
        if (backwards && original == BidiClass::ON) c = ucd::mirror(c);  // L4
        else if (is_dropped(c, original)) return;
        out.put(c);
      };
      bidi::emit_visual_runs(levels.data(), length, [&](std::uint32_t first, std::uint32_t last, bool backwards) {
        if (!backwards) {
          for (std::size_t i = first; i <= last; ++i) put(i, false);
          return;
        }
        for (std::size_t i = last + std::size_t{1}; i-- > first;) {
          std::size_t base = i;
          while (base > first && is_cluster_mark(chars[base])) --base;
          if (is_cluster_mark(chars[base])) {  // marks from the run's start: no base, kept as they were
            for (std::size_t j = first; j <= i; ++j) put(j, true);
            return;
          }
          for (std::size_t j = base; j <= i; ++j) put(j, true);
          i = base;
        }
      });
    }
    if (end == size) break;
    out.put(text[end]);
    start = end + 1;
  }
  out.flush();
}

}  // namespace mirvane
