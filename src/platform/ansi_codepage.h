#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// The system's ANSI code page, in which list files, the configuration and the main log are
// stored: on Windows the active code page, without best-fit mapping; elsewhere UTF-8.

// nullopt when the text holds a character the code page cannot represent.
std::optional<std::string> utf8_to_ansi(std::string_view utf8);
// nullopt when the bytes are not valid in the code page.
std::optional<std::string> ansi_to_utf8(std::string_view ansi);

}  // namespace mirvane
