/*
 * Converts between UTF-8 and Windows wide strings by way of char16_t strings, copied unit by unit,
 * which the size check below makes lossless.
 */
#include "platform/win32/win32_text.h"

#include "text/utf.h"

namespace mirvane::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

std::wstring to_wide(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string to_utf8(std::wstring_view wide) {
  return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace mirvane::win32
