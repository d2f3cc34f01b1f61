#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mirvane::utf8 {

// The inner loops of the conversion's UTF-8 reading and writing, inline so that a caller's
// per-character work joins them.

// Decodes the well-formed UTF-8 character at p, before `end` (the sequences of Unicode's table
// 3-7), into c. Gives the byte after it, or null for an ill-formed sequence.
[[gnu::always_inline]] inline const unsigned char* decode_one(const unsigned char* p, const unsigned char* const end,
                                                              char32_t& c) {
  const auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
  const unsigned char b = *p;
  if (b < 0x80) {
    c = b;
    return p + 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (end - p < 2 || !in(p[1], 0x80, 0xBF)) return nullptr;
    c = (static_cast<char32_t>(b & 0x1F) << 6) | (p[1] & 0x3F);
    return p + 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    if (end - p < 3 || !in(p[1], lo, hi) || !in(p[2], 0x80, 0xBF)) return nullptr;
    c = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return p + 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (end - p < 4 || !in(p[1], lo, hi) || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) return nullptr;
    c = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(p[1] & 0x3F) << 12) |
        (static_cast<char32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return p + 4;
  }
  return nullptr;
}

// Decodes well-formed UTF-8 from [p, end), handing each character to `on_char` (one call,
// inlined once). Gives false at the first ill-formed sequence.
template <typename OnChar>
[[gnu::always_inline]] inline bool decode_each(const unsigned char* p, const unsigned char* const end, OnChar&& on_char) {
  while (p < end) {
    char32_t c;
    p = decode_one(p, end, c);
    if (p == nullptr) return false;
    on_char(c);
  }
  return true;
}

// The same, writing the characters to `out` too, which has room for one character per byte.
// Gives the end of what was written, or null at the first ill-formed sequence.
template <typename OnChar>
char32_t* decode(const unsigned char* p, const unsigned char* const end, char32_t* o, OnChar&& on_char) {
  return decode_each(p, end, [&](char32_t c) { on_char(*o++ = c); }) ? o : nullptr;
}

inline char32_t* decode(const unsigned char* p, const unsigned char* const end, char32_t* o) {
  return decode(p, end, o, [](char32_t) {});
}

// One character as u32_to_utf8 writes it (an unpaired surrogate in its 3-byte form, values
// above U+10FFFF as U+FFFD), at o, which has room for 4 bytes; gives the end. A character of two
// or three bytes is stored as one word (the bytes after it in the word are left to the next).
inline unsigned char* encode(char32_t c, unsigned char* o) {
  if (c < 0x80) {
    *o = static_cast<unsigned char>(c);
    return o + 1;
  }
  if constexpr (std::endian::native == std::endian::little) {
    if (c < 0x800) {
      const auto word = static_cast<std::uint16_t>(0x80C0 | (c >> 6) | ((c & 0x3F) << 8));
      std::memcpy(o, &word, 2);
      return o + 2;
    }
    if (c < 0x10000) {
      const std::uint32_t word = 0x8080E0 | (c >> 12) | ((c >> 6) & 0x3F) << 8 | (c & 0x3F) << 16;
      std::memcpy(o, &word, 4);
      return o + 3;
    }
  }
  if (c < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  } else if (c > 0x10FFFF) {
    return encode(0xFFFD, o);
  } else {
    *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  }
  *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return o;
}

// Room for `more` bytes after out[0..used): `out` only grows, so that one buffer serves many
// calls. Gives where to write.
inline unsigned char* room(std::string& out, std::size_t used, std::size_t more) {
  if (out.size() < used + more) out.resize(std::max(used + more, 2 * out.size()));
  return reinterpret_cast<unsigned char*>(out.data()) + used;
}

}  // namespace mirvane::utf8
