#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirvane {

// The configuration file's written form: the whole value on one line without a line end, members
// and elements separated by ", ", keys followed by ": ", in the object's own order. Strings are
// plain ASCII: quotation mark, reverse solidus and control characters take their JSON escapes,
// every other character outside ASCII a \u escape with lower-case hexadecimal digits (a
// surrogate pair beyond U+FFFF).
std::string config_json_text(const nlohmann::ordered_json& value);
// The same for an object, except that each member named in `stored` is written as the text given
// there (its value as the file held it) instead of in the written form.
std::string config_json_text(const nlohmann::ordered_json& object, const std::map<std::string, std::string>& stored);

// A configuration text read as one JSON value (RFC 8259, no comments, nested at most
// kMaxConfigNesting deep: copying and writing a value recurse once per level, so anything deeper
// is refused instead of overflowing the stack).
inline constexpr int kMaxConfigNesting = 512;

struct ParsedConfig {
  // The value. For a text that is not JSON, the members of its top-level object that were read
  // whole before the damage (an empty object when there are none).
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  // For a text that is not JSON: the line (from 1) where the damage is, and what it is.
  std::optional<std::size_t> damaged_line;
  std::string error;
};
ParsedConfig parse_config_text(std::string_view text);

// The text of each member of a top-level object as it stands in `text` (which parses whole),
// from the first character of its value to the last; a repeated key gives its last value.
std::map<std::string, std::string_view> member_texts(std::string_view text);

}  // namespace mirvane
