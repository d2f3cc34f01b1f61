// Why each fast path gives the full conversion's result, which is, line by line: the line
// reordered first when the whole text is visually reversed, then shaped, wrapped, and put in
// visual order by the bidirectional algorithm (a line holding a mark by its clusters).
//
// Pass-through: the line has no R, AL or AN character and no explicit formatting, so its
// paragraph resolves to level 0 throughout and both reorderings keep it as it is; it holds no
// mark that could join a cluster, and no Arabic-script character, ZWJ or ZWNJ, the only ones the
// shaper changes or drops (a line without them is not shaped on the other paths either). Separators (B, S) and white space other than the space are left to
// the full conversion: they split paragraphs, or wrapping expands or drops them.
//
// Reversed: the shaped line has R or AL and no L, EN, AN, explicit formatting, mark or
// separator; its paragraph then resolves to level 1 throughout, so its visual order is the line
// reversed, each character with a mirror replaced by it. Shaping only joins letters, which keeps
// those conditions, but a profile's stand-ins may bring in any character, so they are checked
// on the shaped line. With the text visually reversed, the line would be reordered before it is
// shaped: that case takes the full conversion.
//
// Wrapping keeps a line that fits the width and does not end in a space as it is.

#include "text/utf8_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/arabic_shaper.h"
#include "text/ascii_scan.h"
#include "text/bidi.h"
#include "text/bidi_unicode.h"
#include "text/ucd.h"
#include "text/utf8_codec.h"

namespace mirvane {
namespace {

using ucd::BidiClass;

// What a character allows, one bit each.
constexpr std::uint8_t kRightToLeft = 1;    // R or AL
constexpr std::uint8_t kNotReversed = 2;    // L, EN, AN, explicit formatting, LRM/RLM/ALM
constexpr std::uint8_t kNotPassed = 4;      // AN, explicit formatting, LRM/RLM/ALM, shaped or dropped
constexpr std::uint8_t kFullOnly = 8;       // a mark, a separator, white space but the space
constexpr std::uint8_t kMirrored = 16;      // has a mirror (L4)
constexpr std::uint8_t kMark = 32;          // may join a cluster
constexpr std::uint8_t kShapes = 64;        // the shaper may change or drop it
constexpr std::uint8_t kDroppedMark = 128;  // LRM, RLM or ALM, which the result leaves out

// `cls` is ucd::bidi_class(c).
std::uint8_t flags_of(char32_t c, BidiClass cls) {
  const bool dropped_mark = (c | 1) == 0x200F || c == 0x061C;
  const bool formatting = (cls >= BidiClass::LRE && cls <= BidiClass::PDI) || dropped_mark;
  std::uint8_t f = dropped_mark ? kDroppedMark : 0;
  if (cls == BidiClass::R || cls == BidiClass::AL) f |= kRightToLeft;
  if (cls == BidiClass::L || cls == BidiClass::EN || cls == BidiClass::AN || formatting) f |= kNotReversed;
  const bool shapes = (c >= 0x0600 && c < 0x0900) || c == 0x200C || c == 0x200D;
  if (shapes) f |= kShapes;
  if (cls == BidiClass::AN || formatting || shapes) f |= kNotPassed;
  const ucd::GeneralCategory gc = ucd::general_category(c);
  const bool mark = gc == ucd::GeneralCategory::Mn || gc == ucd::GeneralCategory::Mc ||
                    gc == ucd::GeneralCategory::Me || ucd::combining_class(c) > 0;
  if (mark) f |= kMark;
  if (mark || cls == BidiClass::B || cls == BidiClass::S || (c != U' ' && ucd::is_white_space(c)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    f |= kFullOnly;
  }
  if (cls == BidiClass::ON && ucd::mirror(c) != c) f |= kMirrored;
  return f;
}

}  // namespace

// flags_of and the bidirectional class of each character of the Basic Multilingual Plane, taken
// from the tables once: the low byte the flags, the high byte the class.
class Utf8LineFlags {
 public:
  Utf8LineFlags() {
    for (char32_t c = 0; c < 0x10000; ++c) entries_[c] = entry_of(c);
  }
  std::uint8_t operator()(char32_t c) const { return static_cast<std::uint8_t>(entry(c)); }
  std::uint16_t entry(char32_t c) const { return c < 0x10000 ? entries_[c] : entry_of(c); }
  std::uint16_t entry_below_u0800(char32_t c) const { return entries_[c & 0x7FF]; }
  static BidiClass class_of(std::uint16_t entry) { return static_cast<BidiClass>(entry >> 8); }

 private:
  static std::uint16_t entry_of(char32_t c) {
    const BidiClass cls = ucd::bidi_class(c);
    return static_cast<std::uint16_t>(flags_of(c, cls) | static_cast<unsigned>(cls) << 8);
  }
  std::array<std::uint16_t, 0x10000> entries_{};
};

namespace {

const Utf8LineFlags& bmp_flags() {
  static const Utf8LineFlags flags;
  return flags;
}

// Lines up to this many characters leave the algorithm's buffers for the next.
constexpr std::size_t kKeptChars = 1 << 14;

bool may_pass(std::uint8_t f) { return (f & (kRightToLeft | kNotPassed | kFullOnly)) == 0; }
bool may_reverse(std::uint8_t f) { return (f & (kNotReversed | kFullOnly)) == 0; }

}  // namespace

void LineKind::add(char32_t c) { seen_ |= bmp_flags()(c); }
bool LineKind::passes_through() const { return may_pass(seen_); }
bool LineKind::reverses() const { return (seen_ & kRightToLeft) && may_reverse(seen_); }
char32_t LineKind::mirrored(char32_t c) { return (bmp_flags()(c) & kMirrored) ? ucd::mirror(c) : c; }

// The table is built before the first line, so that no line pays for it.
Utf8Lines::Utf8Lines(const ProfileShaper& shaper, const UnicodeBidi& bidi, bool reversed, std::size_t wrap_width)
    : flags_(bmp_flags()), shaper_(shaper), bidi_(bidi), reversed_(reversed), wrap_width_(wrap_width) {}

// A line of ASCII without TAB..CR or U+001C..U+001F, the only separators and white space
// but the space there.
Utf8Lines::Path Utf8Lines::decide_ascii(const unsigned char* begin, const unsigned char* end) const {
  if (wrap_width_ > 0 && begin < end && (end[-1] == ' ' || static_cast<std::size_t>(end - begin) > wrap_width_)) {
    return Path::Full;
  }
  return Path::PassThrough;
}

namespace {

// The shaped line, with each character's class and the classes present when kClassify. What
// the caller writes itself (`kept`) and what the shaper writes (`shaped`) have their flags
// apart: the former are the line's own too.
template <bool kClassify>
struct ShapedLine {
  const Utf8LineFlags& table;
  char32_t* chars;
  BidiClass* classes;
  std::size_t n = 0;
  std::uint8_t kept = 0, shaped = 0;
  std::uint32_t present = 0;

  [[gnu::always_inline]] void keep(char32_t c, std::uint16_t entry) {
    chars[n] = c;
    kept |= take(n++, entry);
  }
  // For the shaper.
  [[gnu::always_inline]] std::size_t size() const { return n; }
  [[gnu::always_inline]] const char32_t* text() const { return chars; }
  [[gnu::always_inline]] void put(char32_t c) {
    chars[n] = c;
    shaped |= take(n++, table.entry(c));
  }
  [[gnu::always_inline]] std::size_t slot() { return n++; }
  [[gnu::always_inline]] void set(std::size_t i, char32_t c) {
    chars[i] = c;
    shaped |= take(i, table.entry(c));
  }
  [[gnu::always_inline]] void insert(std::size_t i, char32_t c) {
    std::copy_backward(chars + i, chars + n, chars + n + 1);
    if (kClassify) std::copy_backward(classes + i, classes + n, classes + n + 1);
    ++n;
    set(i, c);
  }
  // Takes the class of the entry at i; gives its flags.
  [[gnu::always_inline]] std::uint8_t take(std::size_t i, std::uint16_t entry) {
    if (kClassify) {
      const BidiClass cls = Utf8LineFlags::class_of(entry);
      classes[i] = cls;
      present |= bidi::class_bit(cls);
    }
    return static_cast<std::uint8_t>(entry);
  }
};

// A line decoded and shaped.
struct Shaped {
  bool well_formed;
  std::size_t size;
  std::uint8_t seen, after;  // the flags of the line as it is, and shaped
  std::uint32_t present;     // of the classes, when taken
};

// Decodes, shapes and (with kClassify) classifies [begin, end) in one pass into `chars` and
// `classes`, which have room for a character a byte: a letter written with a mark after its
// glyph takes two bytes or more. What the shaper leaves alone while no letter waits for its
// successor is written here.
template <bool kClassify>
Shaped shape_line(const unsigned char* begin, const unsigned char* end, const Utf8LineFlags& flags, const ProfileShaper& shaper,
                  char32_t* chars, BidiClass* classes) {
  ShapedLine<kClassify> line{flags, chars, classes};
  ProfileShaper::Stream<ShapedLine<kClassify>> shaping(shaper, line);
  std::uint8_t seen = 0;
  for (const unsigned char* p = begin; p < end;) {
    // Characters below U+0600 (lead bytes below D8) are none of the shaper's: while no letter
    // waits, they are written in a loop of their own.
    if (!shaping.busy()) {
      while (p < end && *p < 0xD8) {
        char32_t c;
        p = utf8::decode_one(p, end, c);
        if (p == nullptr) return {false, 0, 0, 0, 0};
        line.keep(c, flags.entry_below_u0800(c));
      }
      if (p == end) break;
    }
    char32_t c;
    p = utf8::decode_one(p, end, c);
    if (p == nullptr) return {false, 0, 0, 0, 0};
    const std::uint16_t entry = flags.entry(c);
    if ((entry & kShapes) || shaping.busy()) {
      seen |= static_cast<std::uint8_t>(entry);
      shaping.add(c);
    } else {
      line.keep(c, entry);
    }
  }
  shaping.finish();
  return {true, line.n, static_cast<std::uint8_t>(seen | line.kept), static_cast<std::uint8_t>(line.kept | line.shaped),
          line.present};
}

}  // namespace

Utf8Lines::Path Utf8Lines::decide(const unsigned char* begin, const unsigned char* end) {
  const Utf8LineFlags& flags = flags_;
  const auto fits = [&](const char32_t* line, std::size_t n) {
    return wrap_width_ == 0 || n == 0 || (line[n - 1] != U' ' && n <= wrap_width_);
  };
  const std::size_t bytes = static_cast<std::size_t>(end - begin);
  if (reversed_) {
    // Reordered before shaping when the text is visually reversed: only a line that passes
    // through is not the full conversion's.
    if (decoded_.size() < bytes) decoded_.resize(bytes);
    std::uint8_t seen = 0;
    const char32_t* const decoded_end = utf8::decode(begin, end, decoded_.data(), [&](char32_t c) { seen |= flags(c); });
    if (decoded_end == nullptr || !may_pass(seen)) return Path::Full;
    return fits(decoded_.data(), static_cast<std::size_t>(decoded_end - decoded_.data())) ? Path::PassThrough
                                                                                          : Path::Full;
  }
  if (decoded_.size() < bytes) decoded_.resize(bytes);
  if (classes_.size() < bytes) classes_.resize(bytes);
  // A line with an ASCII letter or digit (L or EN) is never reversed: its classes are taken as it
  // is decoded. Another most often is, which needs none: they are taken afterwards if not. So are
  // a short line's, which costs less than looking.
  const bool classified = bytes >= ascii::kBlock && ascii::has_letter_or_digit(begin, end);
  const Shaped shaped = classified ? shape_line<true>(begin, end, flags, shaper_, decoded_.data(), classes_.data())
                                   : shape_line<false>(begin, end, flags, shaper_, decoded_.data(), classes_.data());
  if (!shaped.well_formed) return Path::Full;  // the full path says where
  text_ = decoded_.data();
  text_size_ = shaped.size;
  if (may_pass(shaped.seen)) return fits(text_, text_size_) ? Path::PassThrough : Path::Full;
  // A line with a mark is reversed by its clusters: the full conversion's.
  if (shaped.seen & kMark) return Path::Full;
  const std::uint8_t after = shaped.after;
  if (after & kMark) return Path::Full;
  if (wrap_width_ > 0 && ((after & kFullOnly) || !fits(text_, text_size_))) return Path::Full;
  if ((after & kRightToLeft) && may_reverse(after)) return Path::Reversed;
  present_ = shaped.present;
  if (!classified) {
    present_ = 0;
    for (std::size_t i = 0; i < text_size_; ++i) {
      const BidiClass cls = Utf8LineFlags::class_of(flags.entry(text_[i]));
      classes_[i] = cls;
      present_ |= bidi::class_bit(cls);
    }
  }
  marks_ = (after & kDroppedMark) != 0;
  return Path::Ordered;
}

std::size_t Utf8Lines::convert(std::string_view lines, std::string& out, const Full& full) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(lines.data());
  const auto* const end = begin + lines.size();
  std::size_t used = 0;
  const auto append = [&](const void* bytes, std::size_t size) {
    std::memcpy(utf8::room(out, used, size), bytes, size);
    used += size;
  };
  const auto append_byte = [&](char b) {
    *utf8::room(out, used, 1) = static_cast<unsigned char>(b);
    ++used;
  };
  const unsigned char* full_from = nullptr;  // start of the lines waiting for the full path
  const auto flush = [&](const unsigned char* to) {
    if (full_from == nullptr) return;
    const std::string_view converted =
        full(std::string_view(reinterpret_cast<const char*>(full_from), static_cast<std::size_t>(to - full_from)));
    append(converted.data(), converted.size());
    full_from = nullptr;
  };
  // Lines that pass through with their line ends, written together.
  const unsigned char* verbatim_from = nullptr;
  const auto flush_verbatim = [&](const unsigned char* to) {
    if (verbatim_from == nullptr) return;
    append(verbatim_from, static_cast<std::size_t>(to - verbatim_from));
    verbatim_from = nullptr;
  };
  const Utf8LineFlags& flags = bmp_flags();
  for (const unsigned char* p = begin; p < end;) {
    bool ascii = false, controls = false;
    const unsigned char* const line_end = ascii::line_end(p, end, ascii, controls);
    const unsigned char* const next = line_end < end ? line_end + 1 : end;
    // A CR before the line feed stays at the end, or goes as a space would when wrapping.
    const bool cr = line_end > p && line_end[-1] == '\r';
    const unsigned char* const body_end = cr ? line_end - 1 : line_end;
    const Path path = ascii && !controls ? decide_ascii(p, body_end)
                      : ascii            ? (ascii::has_layout_controls(p, body_end) ? Path::Full : decide_ascii(p, body_end))
                                         : decide(p, body_end);
    if (path == Path::Full) {
      flush_verbatim(p);
      if (full_from == nullptr) full_from = p;
      p = next;
      continue;
    }
    flush(p);
    if (path == Path::PassThrough && (!cr || wrap_width_ == 0)) {
      if (verbatim_from == nullptr) verbatim_from = p;
      p = next;
      continue;
    }
    flush_verbatim(p);
    if (path == Path::PassThrough) {
      append(p, static_cast<std::size_t>(body_end - p));
    } else if (path == Path::Ordered) {
      // The algorithm for this line alone, written out as it goes.
      unsigned char* const start = utf8::room(out, used, 4 * text_size_);
      unsigned char* const o = UnicodeBidi::reorder_utf8(std::u32string_view(text_, text_size_), classes_.data(),
                                                         present_, marks_, buffers_, start);
      used += static_cast<std::size_t>(o - start);
      // The algorithm's buffers of a long line (its runs may take 12 bytes a character) are not
      // kept for the short lines after it.
      if (text_size_ > kKeptChars) {
        buffers_ = UnicodeBidi::Buffers();
        std::vector<BidiClass>().swap(classes_);
      }
    } else {
      unsigned char* o = utf8::room(out, used, 4 * text_size_);
      unsigned char* const start = o;
      for (std::size_t i = text_size_; i-- > 0;) {
        char32_t c = text_[i];
        if (flags(c) & kMirrored) c = ucd::mirror(c);
        o = utf8::encode(c, o);
      }
      used += static_cast<std::size_t>(o - start);
    }
    if (cr && wrap_width_ == 0) append_byte('\r');
    if (line_end < end) append_byte('\n');
    p = next;
  }
  flush_verbatim(end);
  flush(end);
  return used;
}

}  // namespace mirvane
