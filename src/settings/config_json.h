#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mirvane {

// The configuration file's written form: the whole value on one line without a line end, members
// and elements separated by ", ", keys followed by ": ", in the object's own order. Strings are
// plain ASCII: quotation mark, reverse solidus and control characters take their JSON escapes,
// every other character outside ASCII a \u escape with lower-case hexadecimal digits (a
// surrogate pair beyond U+FFFF).
std::string config_json_text(const nlohmann::ordered_json& value);

}  // namespace mirvane
