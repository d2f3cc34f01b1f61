/*
 * Converts between UTF-8 and the system's ANSI code page, going through UTF-16 both ways. Each
 * direction calls the Windows function twice, first for the size and then for the bytes. Input
 * that cannot be converted exactly gives nullopt, while empty input gives an empty string.
 */
#include "platform/ansi_codepage.h"

#include <windows.h>

#include "text/utf.h"

namespace mirvane {

std::optional<std::string> utf8_to_ansi(std::string_view utf8) {
  if (find_invalid_utf8(utf8)) return std::nullopt;
  const std::u16string wide = utf8_to_utf16(utf8);
  // Handled apart because WideCharToMultiByte rejects a length of 0, which would look like a
  // failed conversion.
  if (wide.empty()) return std::string();
  const auto* w = reinterpret_cast<const wchar_t*>(wide.data());
  const int wn = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const bool utf8_acp = GetACP() == CP_UTF8;
  // WC_NO_BEST_FIT_CHARS so that a character without an exact counterpart is reported rather
  // than silently replaced by a look-alike; CP_UTF8 takes neither flag nor default-char test.
  const DWORD flags = utf8_acp ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used = utf8_acp ? nullptr : &used_default;
  const int n = WideCharToMultiByte(CP_ACP, flags, w, wn, nullptr, 0, nullptr, used);
  // Under code page 1252, é gives n = 1, while a Chinese character sets used_default and is
  // refused.
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, w, wn, out.data(), n, nullptr, used);
  if (used_default) return std::nullopt;
  return out;
}

std::optional<std::string> ansi_to_utf8(std::string_view ansi) {
  if (ansi.empty()) return std::string();
  // MB_ERR_INVALID_CHARS makes an invalid byte sequence return 0 instead of inserting a
  // replacement character.
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), n);
  return utf16_to_utf8(wide);
}

}  // namespace mirvane
