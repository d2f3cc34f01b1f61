/*
 * Takes UTF-8 as the ANSI code page, so both conversions only validate: valid text comes back
 * unchanged.
 */
#include "platform/ansi_codepage.h"

#include "text/utf.h"

namespace mirvane {

std::optional<std::string> utf8_to_ansi(std::string_view utf8) {
  if (find_invalid_utf8(utf8)) return std::nullopt;
  return std::string(utf8);
}

std::optional<std::string> ansi_to_utf8(std::string_view ansi) {
  if (find_invalid_utf8(ansi)) return std::nullopt;
  return std::string(ansi);
}

}  // namespace mirvane
