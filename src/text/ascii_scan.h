#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRVANE_SSE2 1
#else
#define MIRVANE_SSE2 0
#endif

namespace mirvane::ascii {

// Scans of UTF-8 bytes 16 at a time. SSE2 is part of x86-64 itself, so both targets use it with
// no run-time dispatch; elsewhere the same results come a byte at a time.

inline constexpr std::size_t kBlock = 16;

// One bit for each of the 16 bytes at p (bit i for p[i]).
struct BlockMasks {
  unsigned high;     // bytes 0x80 and above: not ASCII
  unsigned line_feed;
};

inline BlockMasks block_masks(const unsigned char* p) {
#if MIRVANE_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return {static_cast<unsigned>(_mm_movemask_epi8(v)),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))))};
#else
  BlockMasks m{0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    m.high |= unsigned{p[i] >= 0x80} << i;
    m.line_feed |= unsigned{p[i] == '\n'} << i;
  }
  return m;
#endif
}

inline bool ascii_only(const unsigned char* p) { return block_masks(p).high == 0; }

// For 16 ASCII bytes: the white space (space, TAB..CR) and the letters (A-Z, a-z) among them.
struct WordMasks {
  unsigned white, letters;
};

inline WordMasks word_masks(const unsigned char* p) {
#if MIRVANE_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  // Signed comparisons are exact on ASCII.
  const __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                         _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
  const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // upper case to lower
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, controls))),
          static_cast<unsigned>(_mm_movemask_epi8(letters))};
#else
  WordMasks m{0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const unsigned char c = p[i];
    m.white |= unsigned{c == ' ' || (c >= '\t' && c <= '\r')} << i;
    const unsigned char folded = c | 0x20;
    m.letters |= unsigned{folded >= 'a' && folded <= 'z'} << i;
  }
  return m;
#endif
}

// Whether [p, end), all ASCII, holds a separator or white space other than the space: TAB..CR
// or U+001C..U+001F.
inline bool has_layout_controls(const unsigned char* p, const unsigned char* end) {
#if MIRVANE_SSE2
  for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparisons are exact on ASCII.
    const __m128i tab_to_cr =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
    const __m128i separators =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1B)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    if (_mm_movemask_epi8(_mm_or_si128(tab_to_cr, separators)) != 0) return true;
  }
#endif
  for (; p < end; ++p) {
    if ((*p >= '\t' && *p <= '\r') || (*p >= 0x1C && *p <= 0x1F)) return true;
  }
  return false;
}

// Where the line starting at p ends: the first line feed before `end`, or `end`. `ascii` says
// whether every byte before it is below 0x80, `controls` whether one of them is TAB..CR or
// U+001C..U+001F.
inline const unsigned char* line_end(const unsigned char* p, const unsigned char* end, bool& ascii, bool& controls) {
  unsigned high = 0, layout = 0;
#if MIRVANE_SSE2
  while (end - p >= static_cast<std::ptrdiff_t>(kBlock)) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned line_feed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    // Signed comparisons: bytes from 0x80 compare below every control, so they never count.
    const __m128i tab_to_cr =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
    const __m128i separators =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1B)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    const unsigned block_high = static_cast<unsigned>(_mm_movemask_epi8(v));
    const unsigned block_layout = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(tab_to_cr, separators)));
    if (line_feed != 0) {
      const unsigned before = (line_feed & (0u - line_feed)) - 1;  // the bytes before the first
      ascii = ((high | block_high) & before) == 0 && high == 0;
      controls = layout != 0 || (block_layout & before) != 0;
      return p + __builtin_ctz(line_feed);
    }
    high |= block_high;
    layout |= block_layout;
    p += kBlock;
  }
#endif
  for (; p < end && *p != '\n'; ++p) {
    high |= *p & 0x80u;
    layout |= unsigned{(*p >= '\t' && *p <= '\r') || (*p >= 0x1C && *p <= 0x1F)};
  }
  ascii = high == 0;
  controls = layout != 0;
  return p;
}

}  // namespace mirvane::ascii
