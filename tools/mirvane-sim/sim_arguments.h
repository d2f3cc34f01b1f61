#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The pieces every command of a sim script shares: its error, and the parsing of its arguments.
namespace mirvane::sim {

// A script line that cannot run; the runner prints it with the line's number and stops.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// UTF-8 for output (JSON lines).
std::string utf8(std::u32string_view text);
// TEXT with its escapes resolved; ScriptError for a malformed escape.
std::u32string text_argument(std::string_view raw);
std::string utf8_text(std::string_view raw);
int int_argument(std::string_view raw, const char* what);
// 0, 1, false or true.
bool flag_argument(std::string_view raw);
void no_argument(std::string_view rest);
// The key names the simulated user can press.
bool valid_key_name(std::string_view name);
// "0x40d" as a layout value; nullopt for anything else.
std::optional<std::uintptr_t> parse_layout(std::string_view arg);

}  // namespace mirvane::sim
