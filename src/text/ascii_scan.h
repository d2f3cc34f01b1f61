#pragma once

#include <cstddef>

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

// The bytes from p, in whole blocks before `end`, that are well-formed UTF-8 of characters below
// U+0800 (ASCII and the two-byte sequences led by C2..DF), to a character's end; 0 when the first
// block is not such. `p` must be at a character's start. `from_u0600` is set when the run may
// hold a character from U+0600 up (a lead byte from D8), and left alone otherwise.
inline std::size_t below_u0800_run(const unsigned char* p, const unsigned char* end, bool& from_u0600) {
  const unsigned char* q = p;
  unsigned carry = 0;  // a lead byte ended the block before
  unsigned high = 0;   // lead bytes from D8
#if MIRVANE_SSE2
  for (; end - q >= static_cast<std::ptrdiff_t>(kBlock); q += kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Flipping the top bit orders 0x80..0xFF below ASCII, as signed bytes.
    const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
    const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    const unsigned ascii = ~mask(v) & 0xFFFF;
    const unsigned lead = mask(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x41)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x60))));
    const unsigned continuation = mask(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-1)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x40))));
    if ((ascii | lead | continuation) != 0xFFFF || continuation != (((lead << 1) | carry) & 0xFFFF)) break;
    carry = lead >> 15;
    high |= lead & mask(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x57)));
  }
#else
  for (; static_cast<std::size_t>(end - q) >= kBlock; q += kBlock) {
    bool ok = true;
    unsigned next_carry = carry;
    for (std::size_t i = 0; i < kBlock && ok; ++i) {
      const unsigned char b = q[i];
      const bool continuation = b >= 0x80 && b <= 0xBF;
      ok = continuation == (next_carry != 0) && (b < 0x80 || continuation || (b >= 0xC2 && b <= 0xDF));
      next_carry = b >= 0xC2 && b <= 0xDF;
    }
    if (!ok) break;
    carry = next_carry;
    for (std::size_t i = 0; i < kBlock; ++i) high |= unsigned{q[i] >= 0xD8};
  }
#endif
  if (high != 0) from_u0600 = true;
  return q == p ? 0 : static_cast<std::size_t>(q - p) - carry;
}

// Marks, a bit a byte, of what splits and weighs the words of a run below U+0800: ASCII white
// space (TAB..CR and the space), the byte C2 (which leads U+0085 and U+00A0, white space too) and
// the lead bytes from D8 (of the characters from U+0600 up). `n` bytes from p, at most a block.
struct WordMarks {
  unsigned white = 0, c2 = 0, high = 0;
};
inline WordMarks word_marks(const unsigned char* p, std::size_t n) {
  WordMarks m;
#if MIRVANE_SSE2
  if (n == kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); };
    // Signed comparisons: bytes from 0x80 compare below every control.
    m.white = mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                              _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)))));
    m.c2 = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))));
    m.high = mask(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xD8))), v));
    return m;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    m.white |= unsigned{b == ' ' || (b >= '\t' && b <= '\r')} << i;
    m.c2 |= unsigned{b == 0xC2} << i;
    m.high |= unsigned{b >= 0xD8} << i;
  }
  return m;
}
// Whether those n bytes hold a byte from D8: the cheap test before word_marks.
inline bool has_from_d8(const unsigned char* p, std::size_t n) {
#if MIRVANE_SSE2
  if (n == kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xD8))), v)) != 0;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 0xD8) return true;
  }
  return false;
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

// Whether [p, end) holds an ASCII letter or digit.
inline bool has_letter_or_digit(const unsigned char* p, const unsigned char* end) {
#if MIRVANE_SSE2
  const auto block = [](const unsigned char* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Signed comparisons: bytes from 0x80 compare below '0'. Clearing bit 5 folds a..z on A..Z.
    const __m128i upper = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xDF)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(upper, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(upper, _mm_set1_epi8('Z' + 1)));
    return _mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0;
  };
  if (end - p >= static_cast<std::ptrdiff_t>(kBlock)) {
    for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
      if (block(p)) return true;
    }
    // The last bytes in a block that ends at `end`, overlapping those seen.
    return p < end && block(end - kBlock);
  }
#endif
  for (; p < end; ++p) {
    const unsigned char upper = *p & 0xDF;
    if ((*p >= '0' && *p <= '9') || (upper >= 'A' && upper <= 'Z')) return true;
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
