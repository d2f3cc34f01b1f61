// Script arguments: TEXT escapes, numbers, flags, key names and layout ids.
#include "sim_arguments.h"

#include <charconv>

#include "sim_script.h"
#include "text/utf.h"
#include "ui/decimal_number.h"

namespace mirvane {

// Turns the raw text of script arguments into values. Text is decoded to code points before its
// backslash escapes are resolved, so positions count characters and not bytes. The parsers that
// return an optional leave the wording of the error to their caller, while the argument functions
// throw a ScriptError that quotes the raw text.
std::optional<std::u32string> unescape_text(std::string_view text) {
  const std::u32string in = utf8_to_u32(text);
  std::u32string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != U'\\') {
      out.push_back(in[i]);
      continue;
    }
    if (++i >= in.size()) return std::nullopt;
    switch (in[i]) {
      case U'n': out.push_back(U'\n'); break;
      case U't': out.push_back(U'\t'); break;
      case U'\\': out.push_back(U'\\'); break;
      case U'u':
      case U'U': {
        const std::size_t digits = in[i] == U'u' ? 4 : 8;
        if (in.size() - i - 1 < digits) return std::nullopt;
        char32_t value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
          const char32_t c = in[i + k];
          int d = -1;
          if (c >= U'0' && c <= U'9') d = static_cast<int>(c - U'0');
          if (c >= U'a' && c <= U'f') d = static_cast<int>(c - U'a' + 10);
          if (c >= U'A' && c <= U'F') d = static_cast<int>(c - U'A' + 10);
          if (d < 0) return std::nullopt;
          // For 05D0 the value goes 0, 5, 93, 1488, which is 0x5D0. Eight digits just fill 32
          // bits, so nothing overflows before the range check.
          value = value * 16 + static_cast<char32_t>(d);
        }
        if (value > 0x10FFFF) return std::nullopt;
        out.push_back(value);
        // Leaves i on the last digit; the loop's own increment steps past it.
        i += digits;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

namespace sim {

std::string utf8(std::u32string_view text) { return output_utf8(text); }

std::u32string text_argument(std::string_view raw) {
  const std::optional<std::u32string> text = unescape_text(raw);
  if (!text) throw ScriptError("bad escape in text '" + std::string(raw) + "'");
  return *text;
}

std::string utf8_text(std::string_view raw) { return u32_to_utf8(text_argument(raw)); }

int int_argument(std::string_view raw, const char* what) {
  const std::optional<int> value = parse_decimal_int(raw);
  if (!value) throw ScriptError(std::string(what) + " is not a whole number: '" + std::string(raw) + "'");
  return *value;
}

bool flag_argument(std::string_view raw) {
  if (raw == "1" || raw == "true") return true;
  if (raw == "0" || raw == "false") return false;
  throw ScriptError("not a flag (0 or 1): '" + std::string(raw) + "'");
}

void no_argument(std::string_view rest) {
  if (!rest.empty()) throw ScriptError("unexpected argument '" + std::string(rest) + "'");
}

bool valid_key_name(std::string_view name) {
  static const char* const kWords[] = {"enter", "space", "backspace", "delete", "home", "end", "left", "right",
                                       "up",    "down",  "tab",       "shift",  "ctrl", "alt", "esc"};
  for (const char* word : kWords)
    if (name == word) return true;
  // The length limit allows one or two digits: f12 passes, while f13 falls through to the
  // single-character test and fails there.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const std::optional<int> n = parse_decimal_int(name.substr(1));
    if (n && *n >= 1 && *n <= 12) return true;
  }
  const std::u32string chars = utf8_to_u32(name);
  // Any single character counts as a key. Lam-alef is two code points, but Arabic keyboards have
  // one key for it.
  return chars.size() == 1 || chars == U"\u0644\u0627";
}

std::optional<std::uintptr_t> parse_layout(std::string_view arg) {
  std::uintptr_t value = 0;
  if (arg.size() < 3 || arg.substr(0, 2) != "0x") return std::nullopt;
  // from_chars takes no 0x prefix, so it starts after it. The end check refuses 0x40dz, and a
  // value too large for the type comes back as an error.
  const auto [end, error] = std::from_chars(arg.data() + 2, arg.data() + arg.size(), value, 16);
  if (error != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  return value;
}

}  // namespace sim
}  // namespace mirvane
