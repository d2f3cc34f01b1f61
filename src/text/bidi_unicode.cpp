#include "text/bidi_unicode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "text/ascii_scan.h"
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

#if MIRVANE_SSE2
// Four characters below U+10000 as utf8::encode writes them, at o, which has room for 4 bytes
// a character. Four of one length (a word of one script) are written together; others lane by
// lane, each lane holding its character's bytes and length.
inline unsigned char* encode_four(__m128i c, unsigned char* o) {
  const __m128i from_two = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F));
  const int twos = _mm_movemask_ps(_mm_castsi128_ps(from_two));
  if (twos == 0) {  // ASCII
    const __m128i words = _mm_packs_epi32(c, c);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(o, &bytes, 4);
    return o + 4;
  }
  const __m128i low6 = _mm_set1_epi32(0x3F), continuation = _mm_set1_epi32(0x80);
  const __m128i last = _mm_or_si128(_mm_and_si128(c, low6), continuation);
  const __m128i from_three = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7FF));
  const int threes = _mm_movemask_ps(_mm_castsi128_ps(from_three));
  const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0xC0)), _mm_slli_epi32(last, 8));
  if (threes == 0 && twos == 0xF) {
    // Each lane's two bytes, moved into the signed range for packing and back.
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i words = _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(two, bias), _mm_sub_epi32(two, bias)),
                                        _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), words);
    return o + 8;
  }
  const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 6), low6), continuation);
  const __m128i three = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
                                     _mm_or_si128(_mm_slli_epi32(middle, 8), _mm_slli_epi32(last, 16)));
  __m128i bytes = _mm_or_si128(_mm_andnot_si128(from_two, c), _mm_and_si128(from_two, two));
  bytes = _mm_or_si128(_mm_andnot_si128(from_three, bytes), _mm_and_si128(from_three, three));
  const __m128i length = _mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(1), from_two), from_three);
  alignas(16) std::uint32_t lanes[4], lengths[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
  _mm_store_si128(reinterpret_cast<__m128i*>(lengths), length);
  for (int j = 0; j < 4; ++j) {
    std::memcpy(o, &lanes[j], 4);  // little-endian: the first byte lowest
    o += lengths[j];
  }
  return o;
}

bool below_u10000(__m128i c) { return _mm_movemask_epi8(_mm_cmpgt_epi32(c, _mm_set1_epi32(0xFFFF))) == 0; }

// Whether any of four classes is ON, the only class with mirrors.
bool any_on(const BidiClass* cls) {
  std::uint32_t four;
  std::memcpy(&four, cls, 4);
  constexpr std::uint32_t kOn = 0x01010101u * static_cast<unsigned>(BidiClass::ON);
  const std::uint32_t zero_where_on = four ^ kOn;
  return ((zero_where_on - 0x01010101u) & ~zero_where_on & 0x80808080u) != 0;
}
#endif

// UTF-8 straight into a buffer with room for 4 bytes a character.
struct Utf8Out {
  unsigned char* next;
  void put(char32_t c) { next = utf8::encode(c, next); }
  // The characters first..last of a run from which nothing is dropped: backwards with L4's
  // mirrors, or forwards. Four at a time, where none is ON when backwards and all are below
  // U+10000.
  void put_run(const char32_t* chars, const BidiClass* cls, std::size_t first, std::size_t last, bool backwards) {
    const auto mirror_put = [&](std::size_t i) { put(cls[i] == BidiClass::ON ? mirrored(chars[i]) : chars[i]); };
    if (backwards) {
      std::size_t i = last + 1;
#if MIRVANE_SSE2
      for (; i - first >= 4; i -= 4) {
        const __m128i c =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i - 4)), _MM_SHUFFLE(0, 1, 2, 3));
        if (!any_on(cls + i - 4) && below_u10000(c)) {
          next = encode_four(c, next);
        } else {
          for (std::size_t j = i; j-- > i - 4;) mirror_put(j);
        }
      }
#endif
      while (i-- > first) mirror_put(i);
    } else {
      std::size_t i = first;
#if MIRVANE_SSE2
      for (; last + 1 - i >= 4; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        if (below_u10000(c)) {
          next = encode_four(c, next);
        } else {
          for (std::size_t j = i; j < i + 4; ++j) put(chars[j]);
        }
      }
#endif
      for (; i <= last; ++i) put(chars[i]);
    }
  }
};

template <typename Out>
concept RunOut = requires(Out out, const char32_t* chars, const BidiClass* cls) { out.put_run(chars, cls, 0, 0, true); };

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
        if constexpr (RunOut<Out>) {
          if (!dropping) {
            out.put_run(chars, cls, run.first, run.last, run.level & 1);
            continue;
          }
        }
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

// is_cluster_mark for the Basic Multilingual Plane, one bit each, taken from the tables once.
class BmpClusterMarks {
 public:
  BmpClusterMarks() {
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (is_cluster_mark(c)) bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }
  bool operator()(char32_t c) const { return c < 0x10000 ? (bits_[c >> 6] >> (c & 63)) & 1 : is_cluster_mark(c); }

 private:
  std::array<std::uint64_t, 0x10000 / 64> bits_{};
};

const BmpClusterMarks& cluster_marks() {
  static const BmpClusterMarks marks;
  return marks;
}

// Writes the run first..last of chars, which reads backwards, with each cluster base first:
// put(i) writes character i.
template <typename Put>
void put_clusters_backwards(const char32_t* chars, std::size_t first, std::size_t last, const Put& put) {
  const BmpClusterMarks& is_mark = cluster_marks();
  for (std::size_t i = last + std::size_t{1}; i-- > first;) {
    std::size_t base = i;
    while (base > first && is_mark(chars[base])) --base;
    if (is_mark(chars[base])) {  // marks from the run's start: no base, kept as they were
      for (std::size_t j = first; j <= i; ++j) put(j);
      return;
    }
    for (std::size_t j = base; j <= i; ++j) put(j);
    i = base;
  }
}

}  // namespace

void UnicodeBidi::reorder_clusters_to(std::u32string_view text, const Sink& sink) const {
  const std::size_t size = text.size();
  SinkOut out(sink);
  if (size <= kKeptCapacity) {
    // A kept workspace: the paragraphs' runs listed from their levels, the original classes
    // beside them.
    std::unique_ptr<Workspace> taken = workspace_cache().take();
    Workspace& work = *taken;
    if (work.classes.size() < size) work.classes.resize(size);
    BidiClass* const classes = work.classes.data();
    ucd::bidi_classes(text.data(), size, classes);
    std::vector<std::uint8_t>& levels = work.line.levels;
    for (std::size_t start = 0;;) {
      const void* separator = start < size ? std::memchr(classes + start, static_cast<int>(BidiClass::B), size - start) : nullptr;
      const std::size_t end = separator ? static_cast<std::size_t>(static_cast<const BidiClass*>(separator) - classes) : size;
      const std::size_t length = end - start;
      const char32_t* const chars = text.data() + start;
      const BidiClass* const cls = classes + start;
      if (length > 0) {
        const std::uint32_t present = bidi::classes_present(cls, length);
        std::size_t count;
        if ((present & bidi::kExplicitOrBoundary) == 0) {
          count = work.line.resolver.resolve_runs(cls, chars, length, work.line.runs, present);
        } else {
          if (levels.size() < length) levels.resize(length);
          const std::uint8_t paragraph_level =
              work.line.resolver.resolve(cls, chars, length, bidi::Direction::Auto, levels.data(), present);
          bidi::visual_runs(cls, levels.data(), length, paragraph_level, work.line.runs, present);
          count = work.line.runs.size();
        }
        const auto put = [&](std::size_t i) {
          if (cls[i] == BidiClass::ON) out.put(ucd::mirror(chars[i]));  // L4
          else if (!is_dropped(chars[i], cls[i])) out.put(chars[i]);
        };
        for (const bidi::LevelRun& run : std::span(work.line.runs.data(), count)) {
          if (run.level & 1) {
            put_clusters_backwards(chars, run.first, run.last, put);
          } else {
            for (std::size_t i = run.first; i <= run.last; ++i) {
              if (!is_dropped(chars[i], cls[i])) out.put(chars[i]);
            }
          }
        }
      }
      if (end == size) break;
      out.put(text[end]);
      start = end + 1;
    }
    workspace_cache().give_back(std::move(taken));
    out.flush();
    return;
  }
  // Each paragraph as reorder_to's frugal path takes it, with a cluster of a backwards run
  // written base first: two bytes a character beyond the text.
  std::vector<BidiClass> classes(size);
  ucd::bidi_classes(text.data(), size, classes.data());
  std::vector<std::uint8_t> levels;
  bidi::ParagraphResolver resolver;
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
        put_clusters_backwards(chars, first, last, [&](std::size_t i) { put(i, true); });
      });
    }
    if (end == size) break;
    out.put(text[end]);
    start = end + 1;
  }
  out.flush();
}

}  // namespace mirvane
