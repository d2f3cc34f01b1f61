// The encodings: the same bytes read as UTF-16 (little-endian, an odd last byte a unit of its
// own) and as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/utf.h"

using namespace mirvane;

namespace {

bool has_unpaired_surrogate(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  return false;
}

void check_utf16(std::u16string_view units) {
  const std::u32string text = utf16_to_u32(units);
  // Lossless: every unit comes back, unpaired surrogates included.
  FUZZ_CHECK(u32_to_utf16(text) == units);
  FUZZ_CHECK(text.size() <= units.size());
  for (char32_t c : text) FUZZ_CHECK(c <= 0x10FFFF);

  const std::string utf8 = utf16_to_utf8(units);
  FUZZ_CHECK(utf8 == u32_to_utf8(text));
  // Only unpaired surrogates (written in their 3-byte form) make the result other than UTF-8.
  const bool valid = !find_invalid_utf8(utf8).has_value();
  FUZZ_CHECK(valid == !has_unpaired_surrogate(text));
  if (valid) FUZZ_CHECK(utf8_to_utf16(utf8) == units);
}

void check_utf8(std::string_view bytes) {
  const std::u32string text = utf8_to_u32(bytes);
  FUZZ_CHECK(text.size() <= bytes.size());
  // Decoding never yields what UTF-8 cannot hold.
  for (char32_t c : text) FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));

  const std::string again = u32_to_utf8(text);
  FUZZ_CHECK(!find_invalid_utf8(again).has_value());
  FUZZ_CHECK(utf8_to_u32(again) == text);
  FUZZ_CHECK(utf8_to_utf16(bytes) == u32_to_utf16(text));

  const auto invalid = find_invalid_utf8(bytes);
  if (!invalid) {
    FUZZ_CHECK(again == bytes);
    return;
  }
  // Everything before the first invalid byte is valid and decodes to the start of the text.
  FUZZ_CHECK(*invalid < bytes.size());
  const std::string_view prefix = bytes.substr(0, *invalid);
  FUZZ_CHECK(!find_invalid_utf8(prefix).has_value());
  const std::u32string head = utf8_to_u32(prefix);
  FUZZ_CHECK(text.compare(0, head.size(), head) == 0);
  FUZZ_CHECK(text.size() > head.size() && text[head.size()] == 0xFFFD);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_utf16(fuzz::utf16_units(data, size));
  check_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
