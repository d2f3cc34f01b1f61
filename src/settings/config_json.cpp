/*
 * Turns a JSON value into one line of ASCII text. config_json_text starts with an empty buffer,
 * append_value walks the value depth first and appends to that same buffer, and keys and string
 * values alike go through append_string, so both are escaped by the same rules. The walk goes one
 * call deeper for each level of nesting, so the caller has to keep the depth bounded.
 */
#include "settings/config_json.h"

#include "text/utf.h"

namespace mirvane {

namespace {

void append_u_escape(std::string& out, unsigned unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  // Four digits from the highest half-byte down, leading zeros kept: 0xE9 gives 00e9.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void append_string(std::string& out, const std::string& utf8) {
  out.push_back('"');
  for (char32_t c : utf8_to_u32(utf8)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          append_u_escape(out, c);
        } else if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (c <= 0xFFFF) {
          append_u_escape(out, c);
        } else if (c <= 0x10FFFF) {
          // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600,
          // whose upper bits 0x3D give d83d and lower ten bits 0x200 give de00.
          const char32_t v = c - 0x10000;
          append_u_escape(out, 0xD800 + (v >> 10));
          append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
          append_u_escape(out, 0xFFFD);
        }
    }
  }
  out.push_back('"');
}

void append_value(std::string& out, const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      append_string(out, it.key());
      out += ": ";
      append_value(out, it.value());
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      append_value(out, element);
    }
    out.push_back(']');
  } else if (value.is_string()) {
    append_string(out, value.get_ref<const std::string&>());
  } else {
    // Numbers, true, false and null: nlohmann's form is already ASCII and round-trips.
    out += value.dump();
  }
}

}  // namespace

std::string config_json_text(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace mirvane
