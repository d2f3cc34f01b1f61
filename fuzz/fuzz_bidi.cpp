// The bidirectional algorithm alone: the paragraph and line phases on texts built from the
// characters that steer it (embeddings, overrides and isolates deep enough to pass the depth
// limit, brackets, numbers, separators), and UnicodeBidi on the same text.
//
// Input: the first byte picks the paragraph direction and where lines are cut; each further byte
// picks a character from the table below, or, from 0xF0 up, takes the next two bytes as a code
// point (so unassigned values, surrogates and values above 0x10FFFF occur too).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/bidi.h"
#include "text/bidi_unicode.h"
#include "text/ucd.h"

using namespace mirvane;
using ucd::BidiClass;

namespace {

constexpr char32_t kAlphabet[] = {
    U'a',    U'Z',    0x05D0,  0x05D1,  0x0627,  0x0644,  0x0628,  U'1',    U'9',    0x0661,
    0x06F1,  U'+',    U'-',    U'$',    U'%',    U',',    U'.',    U':',    U'/',    0x0300,
    0x064B,  0x05B8,  0x200D,  0x200C,  0x00AD,  U'\n',   U'\r',   0x2029,  0x001C,  0x0085,
    U'\t',   0x001F,  U' ',    0x2003,  U'!',    U'(',    U')',    U'[',    U']',    U'{',
    U'}',    0x2329,  0x232A,  0x3008,  0x3009,  U'<',    U'>',    0x202A,  0x202D,  0x202B,
    0x202E,  0x202C,  0x2066,  0x2067,  0x2068,  0x2069,  0x200E,  0x200F,  0x061C,  0xD800,
    0xDC00,  0x0000,  0xFFFD,  0x10FFFF,
};
constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]);

std::u32string decode(const std::uint8_t* data, std::size_t size) {
  std::u32string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0xF0) {
      text.push_back(kAlphabet[data[i] % kAlphabetSize]);
    } else if (i + 2 < size) {
      text.push_back(static_cast<char32_t>(((data[i] & 0x0F) << 16) | (data[i + 1] << 8) | data[i + 2]) % 0x110100);
      i += 2;
    }
  }
  return text;
}

bool is_explicit(BidiClass c) { return c >= BidiClass::LRE && c <= BidiClass::PDI; }

// What UnicodeBidi leaves out of its result.
bool is_dropped(char32_t c) {
  return is_explicit(ucd::bidi_class(c)) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Characters counted up to mirroring: a character and its mirror count as one.
std::map<char32_t, int> mirror_classes(std::u32string_view text) {
  std::map<char32_t, int> counts;
  for (char32_t c : text) {
    if (is_dropped(c)) continue;
    const char32_t m = ucd::mirror(c);
    ++counts[m < c ? m : c];
  }
  return counts;
}

// One paragraph (a separator, if any, last) through both phases, cut into lines every
// `line_length` characters.
void check_paragraph(bidi::ParagraphResolver& resolver, const std::u32string& text, std::size_t start,
                     std::size_t end, bidi::Direction direction, std::size_t line_length) {
  const std::size_t size = end - start;
  std::vector<BidiClass> classes(size);
  ucd::bidi_classes(text.data() + start, size, classes.data());
  std::vector<std::uint8_t> levels(size, 0xEE);
  const std::uint8_t paragraph_level = resolver.resolve(classes.data(), text.data() + start, size, direction, levels.data());

  switch (direction) {
    case bidi::Direction::LeftToRight: FUZZ_CHECK(paragraph_level == 0); break;
    case bidi::Direction::RightToLeft: FUZZ_CHECK(paragraph_level == 1); break;
    case bidi::Direction::Auto:
      FUZZ_CHECK(paragraph_level == bidi::detect_paragraph_level(classes.data(), size));
      break;
  }
  FUZZ_CHECK(paragraph_level <= 1);
  for (std::uint8_t level : levels) FUZZ_CHECK(level >= paragraph_level && level <= bidi::kMaxDepth + 1);

  // A fresh resolver agrees with the reused one: nothing of an earlier paragraph leaks in.
  {
    bidi::ParagraphResolver fresh;
    std::vector<std::uint8_t> again(size, 0x77);
    FUZZ_CHECK(fresh.resolve(classes.data(), text.data() + start, size, direction, again.data()) == paragraph_level);
    FUZZ_CHECK(again == levels);
  }

  for (std::size_t line = 0; line < size; line += line_length) {
    const std::size_t n = std::min(line_length, size - line);
    std::vector<std::uint32_t> order(n, 0xFFFFFFFF);
    bidi::reorder_line(classes.data() + line, levels.data() + line, n, paragraph_level, order.data());
    // A permutation of the line's positions.
    std::vector<bool> seen(n, false);
    for (std::uint32_t p : order) {
      FUZZ_CHECK(p < n && !seen[p]);
      seen[p] = true;
    }
    // L1: separators, and white space before them or at the line end, at the paragraph level.
    bool trailing = true;
    for (std::size_t i = n; i-- > 0;) {
      const BidiClass c = classes[line + i];
      if (c == BidiClass::S || c == BidiClass::B) {
        FUZZ_CHECK(levels[line + i] == paragraph_level);
        trailing = true;
      } else if (c == BidiClass::WS && trailing) {
        FUZZ_CHECK(levels[line + i] == paragraph_level);
      } else if (c != BidiClass::WS && !is_explicit(c) && c != BidiClass::BN) {
        trailing = false;
      }
    }
    // A separator (necessarily last in the paragraph) stays at the end of a left-to-right
    // line and at its start in a right-to-left one.
    if (line + n == size && classes[size - 1] == BidiClass::B)
      FUZZ_CHECK(order[paragraph_level == 0 ? n - 1 : 0] == n - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static bidi::ParagraphResolver resolver;  // reused, as callers do
  const bidi::Direction direction = static_cast<bidi::Direction>((data[0] & 3) % 3);
  const std::size_t line_length = (data[0] >> 2) == 0 ? SIZE_MAX : (data[0] >> 2);
  const std::u32string text = decode(data + 1, size - 1);

  std::vector<BidiClass> classes(text.size());
  ucd::bidi_classes(text.data(), text.size(), classes.data());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || classes[i] == BidiClass::B) {
      const std::size_t end = i == text.size() ? i : i + 1;
      if (end > start) check_paragraph(resolver, text, start, end, direction, line_length);
      start = end;
    }
  }

  // UnicodeBidi: the separators in place and in order, each paragraph's characters kept (up to
  // mirroring) but the explicit formatting ones.
  const std::u32string visual = UnicodeBidi().reorder(text);
  std::size_t in = 0, out = 0;
  for (;;) {
    std::size_t in_end = in, out_end = out;
    while (in_end < text.size() && classes[in_end] != BidiClass::B) ++in_end;
    while (out_end < visual.size() && ucd::bidi_class(visual[out_end]) != BidiClass::B) ++out_end;
    FUZZ_CHECK(mirror_classes(std::u32string_view(text).substr(in, in_end - in)) ==
               mirror_classes(std::u32string_view(visual).substr(out, out_end - out)));
    if (in_end == text.size() || out_end == visual.size()) {
      FUZZ_CHECK(in_end == text.size() && out_end == visual.size());
      break;
    }
    FUZZ_CHECK(text[in_end] == visual[out_end]);
    in = in_end + 1;
    out = out_end + 1;
  }
  return 0;
}
