#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/ascii_scan.h"

namespace mirvane {

// Decodes UTF-8 that arrives in chunks cut anywhere, strictly (the well-formed sequences of
// Unicode's table 3-7), and finds the first ill-formed byte on the way: the decoding stops
// there. A sequence cut by the end of a chunk is completed by the next one; one still cut at
// the end of the text is ill-formed.
class Utf8StreamDecoder {
 public:
  // Hands each character of `bytes` to `on_char`; returns false once an ill-formed byte was
  // met. A template, so that a caller's per-character work is inlined into the loop.
  template <typename OnChar>
  bool decode(std::string_view bytes, OnChar&& on_char) {
    return decode(bytes, on_char, [&](const unsigned char* run, std::size_t size, bool) {
      for (const unsigned char* const end = run + size; run < end;) on_char(next_below_u0800(run));
    });
  }
  // The same with runs of characters below U+0800 (ASCII and two-byte sequences, checked
  // well-formed, 15 bytes or more) handed to `on_run` (given their bytes' start and size, and
  // whether they may hold a character from U+0600 up) where
  // the text holds them, for a caller that can take them at once.
  template <typename OnChar, typename OnRun>
  bool decode(std::string_view bytes, OnChar&& on_char, OnRun&& on_run);
  // The character at p in such a run; p is moved past it.
  static char32_t next_below_u0800(const unsigned char*& p) {
    const unsigned char b = *p++;
    if (b < 0x80) return b;
    return (static_cast<char32_t>(b & 0x1F) << 6) | (*p++ & 0x3F);
  }
  bool failed() const { return invalid_at_.has_value(); }
  // Takes over from `later`, which decoded the text that follows this one's so far, from a
  // character's start (the bytes decoded_bytes() counts then continue with its own).
  void continue_with(const Utf8StreamDecoder& later) {
    if (invalid_at_) return;
    if (later.invalid_at_) invalid_at_ = offset_ + *later.invalid_at_;
    offset_ += later.offset_;
    carried_ = later.carried_;
    for (std::size_t i = 0; i < carried_; ++i) carry_[i] = later.carry_[i];
  }
  // Ends the text; gives the offset of its first ill-formed byte, if any.
  std::optional<std::size_t> finish() {
    if (!invalid_at_ && carried_ > 0) invalid_at_ = offset_ - carried_;
    carried_ = 0;
    return invalid_at_;
  }

 private:
  enum class Stop { End, Cut, Bad };
  // Decodes from p to end; `p` is left at the end, at a cut sequence or at an ill-formed one.
  template <typename OnChar, typename OnRun>
  static Stop run(const unsigned char*& p, const unsigned char* end, OnChar& on_char, OnRun& on_run);

  std::size_t offset_ = 0;  // bytes taken before the current chunk
  unsigned char carry_[4] = {};
  std::size_t carried_ = 0;  // bytes of a cut sequence, in carry_
  std::optional<std::size_t> invalid_at_;
};

template <typename OnChar, typename OnRun>
Utf8StreamDecoder::Stop Utf8StreamDecoder::run(const unsigned char*& p, const unsigned char* end, OnChar& on_char,
                                               OnRun& on_run) {
  const auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      bool from_u0600 = false;
      if (const std::size_t size = ascii::below_u0800_run(p, end, from_u0600)) {
        on_run(p, size, from_u0600);
        p += size;
      } else {
        on_char(static_cast<char32_t>(b));
        ++p;
      }
      continue;
    }
    // Most characters beyond ASCII in right-to-left text take two bytes: decoded at once.
    if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && in(p[1], 0x80, 0xBF)) {
      on_char((static_cast<char32_t>(b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    std::size_t length;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return Stop::Bad;
    }
    const std::size_t available = static_cast<std::size_t>(end - p);
    const std::size_t checked = available < length ? available : length;
    for (std::size_t i = 1; i < checked; ++i) {
      if (!in(p[i], i == 1 ? lo : 0x80, i == 1 ? hi : 0xBF)) return Stop::Bad;
    }
    if (checked < length) return Stop::Cut;
    char32_t c;
    if (length == 2) {
      c = (static_cast<char32_t>(b & 0x1F) << 6) | (p[1] & 0x3F);
    } else if (length == 3) {
      c = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    } else {
      c = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(p[1] & 0x3F) << 12) |
          (static_cast<char32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
    on_char(c);
    p += length;
  }
  return Stop::End;
}

template <typename OnChar, typename OnRun>
bool Utf8StreamDecoder::decode(std::string_view bytes, OnChar&& on_char, OnRun&& on_run) {
  if (invalid_at_) return false;
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = begin;
  const auto* const end = begin + bytes.size();
  const std::size_t base = offset_;
  offset_ += bytes.size();
  if (carried_ > 0) {
    // The sequence the previous chunk cut, completed from this chunk's first bytes.
    unsigned char joined[4];
    std::size_t n = 0;
    for (; n < carried_; ++n) joined[n] = carry_[n];
    for (; n < 4 && p + (n - carried_) < end; ++n) joined[n] = p[n - carried_];
    bool first = true;
    const auto one = [&](char32_t c) {
      if (first) on_char(c);  // only the first: the rest is decoded again below
      first = false;
    };
    const unsigned char* r = joined;
    const auto no_run = [](const unsigned char*, std::size_t, bool) {};  // 4 bytes hold no block
    const Stop stop = run(r, joined + n, one, no_run);
    if (r == joined) {  // the carried sequence is ill-formed, or still cut
      if (stop == Stop::Cut && n < 4 && static_cast<std::size_t>(end - begin) + carried_ == n) {
        for (std::size_t i = carried_; i < n; ++i) carry_[i] = joined[i];
        carried_ = n;
        return true;
      }
      invalid_at_ = base - carried_;
      return false;
    }
    // run() went past the first sequence; step this chunk past its part of it.
    const unsigned char lead = joined[0];
    const std::size_t first_length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    p += first_length - carried_;
    carried_ = 0;
  }
  const Stop stop = run(p, end, on_char, on_run);
  if (stop == Stop::End) return true;
  if (stop == Stop::Cut) {
    // run() stops at a cut sequence only with fewer bytes left than it takes, so at most 3;
    // bounded here too, so that the compiler sees the copy fit (-Wstringop-overflow).
    carried_ = std::min(static_cast<std::size_t>(end - p), sizeof carry_ - 1);
    for (std::size_t i = 0; i < carried_; ++i) carry_[i] = p[i];
    return true;
  }
  invalid_at_ = base + static_cast<std::size_t>(p - begin);
  return false;
}

}  // namespace mirvane
