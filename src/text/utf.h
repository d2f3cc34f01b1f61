#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// Conversions between the encodings the system meets. Internally a text is a u32string of code
// points; a value in 0xD800-0xDFFF stands for an unpaired surrogate from UTF-16, so clipboard
// texts round-trip exactly.

// Byte offset of the first byte that is not valid UTF-8, or nullopt when the whole text is.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

// Invalid sequences become U+FFFD (one per maximal invalid subpart).
std::u32string utf8_to_u32(std::string_view text);
// Unpaired surrogates are written as their 3-byte form (so the output is UTF-8 only when there
// are none); code points above 0x10FFFF become U+FFFD.
std::string u32_to_utf8(std::u32string_view text);

// Lossless: an unpaired surrogate is kept as its own value.
std::u32string utf16_to_u32(std::u16string_view text);
std::u16string u32_to_utf16(std::u32string_view text);

std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

void append_utf8(std::string& out, char32_t c);

}  // namespace mirvane
