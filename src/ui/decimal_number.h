#pragma once

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/converter_settings.h"

namespace mirvane {

// A decimal whole number written as an optional minus sign and ASCII digits, nothing else
// (no blanks, no plus sign, no other digits); nullopt for any other text or a value beyond int.
inline std::optional<int> parse_decimal_int(std::string_view text) {
  if (text.empty() || text == "-") return std::nullopt;
  const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The same, or std::invalid_argument naming `what` for any other text.
inline int whole_number(const std::string& text, const char* what) {
  const std::optional<int> value = parse_decimal_int(text);
  if (!value) throw std::invalid_argument(std::string(what) + " is not a whole number: '" + text + "'");
  return *value;
}

// The line length a text stands for: its number when it is a decimal whole number (as above),
// else the text itself.
inline LineLength line_length_from_text(std::string text) {
  LineLength length;
  if (const std::optional<int> number = parse_decimal_int(text)) {
    length.number = *number;
  } else {
    length.is_text = true;
    length.text = std::move(text);
  }
  return length;
}

}  // namespace mirvane
