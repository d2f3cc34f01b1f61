#include "settings/config_json.h"

#include <algorithm>
#include <utility>
#include <vector>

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

void append_value(std::string& out, const nlohmann::ordered_json& value,
                  const std::map<std::string, std::string>* stored = nullptr) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      append_string(out, it.key());
      out += ": ";
      const auto kept = stored ? stored->find(it.key()) : std::map<std::string, std::string>::const_iterator{};
      if (stored && kept != stored->end())
        out += kept->second;
      else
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

using json = nlohmann::ordered_json;

// Builds the value as nlohmann's own parser does, but keeps each container apart until it is
// complete, so that when the text breaks off the top-level object holds only whole members.
class SalvagingBuilder {
 public:
  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, const std::string&) { return value(v); }
  bool string(std::string& v) { return value(std::move(v)); }
  bool binary(json::binary_t&) { return false; }  // not in JSON text
  bool start_object(std::size_t) { return open(json::object()); }
  bool key(std::string& k) {
    if (!within_depth()) return false;
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    error_position_ = position;
    error_ = e.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  std::size_t error_position() const { return error_position_; }
  const std::string& error() const { return error_; }
  // The finished value, or after a failure the top-level object as far as it got.
  json result() {
    if (done_) return std::move(root_);
    if (!open_.empty() && open_.front().value.is_object()) return std::move(open_.front().value);
    return json::object();
  }

 private:
  struct Open {
    json value;
    std::string key;  // an object's member being read
  };

  bool add(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      done_ = true;
    } else if (open_.back().value.is_object()) {
      open_.back().value[open_.back().key] = std::move(v);
    } else {
      open_.back().value.push_back(std::move(v));
    }
    return true;
  }
  // Values, keys and containers are refused where more than kMaxConfigNesting containers
  // enclose them.
  bool within_depth() {
    if (open_.size() > static_cast<std::size_t>(kMaxConfigNesting)) too_deep_ = true;
    return !too_deep_;
  }
  bool value(json v) { return within_depth() && add(std::move(v)); }
  bool open(json v) {
    if (!within_depth()) return false;
    open_.push_back({std::move(v), {}});
    return true;
  }
  bool close() {
    json v = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(v));
  }

  std::vector<Open> open_;
  json root_;
  bool done_ = false;
  bool too_deep_ = false;
  std::size_t error_position_ = 0;
  std::string error_;
};

std::size_t line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The end of the string that begins at `at` (one past its closing quotation mark).
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return text.size();
}

// The offset of the bracket that opens a container more than `depth` levels deep.
std::size_t offset_beyond_depth(std::string_view text, int depth) {
  int level = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i) - 1;
    } else if (c == '[' || c == '{') {
      if (++level > depth) return i;
    } else if (c == ']' || c == '}') {
      --level;
    }
  }
  return text.size();
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_json_space(text[i])) ++i;
  return i;
}

// One past the end of the value that begins at `at`.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '[' || text[at] == '{') {
    int level = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') i = string_end(text, i) - 1;
      else if (c == '[' || c == '{') ++level;
      else if ((c == ']' || c == '}') && --level == 0) return i + 1;
    }
    return text.size();
  }
  std::size_t i = at;
  while (i < text.size() && !is_json_space(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
  return i;
}

}  // namespace

std::string config_json_text(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string config_json_text(const nlohmann::ordered_json& object, const std::map<std::string, std::string>& stored) {
  std::string out;
  append_value(out, object, &stored);
  return out;
}

ParsedConfig parse_config_text(std::string_view text) {
  SalvagingBuilder builder;
  const bool whole = json::sax_parse(text, &builder);
  ParsedConfig parsed;
  parsed.value = builder.result();
  if (whole) return parsed;
  if (builder.too_deep()) {
    parsed.damaged_line = line_at(text, offset_beyond_depth(text, kMaxConfigNesting - 1));
    parsed.error = "values nested deeper than " + std::to_string(kMaxConfigNesting) + " levels";
  } else {
    parsed.damaged_line = line_at(text, builder.error_position() > 0 ? builder.error_position() - 1 : 0);
    parsed.error = builder.error();
  }
  return parsed;
}

std::map<std::string, std::string_view> member_texts(std::string_view text) {
  std::map<std::string, std::string_view> members;
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte order mark, skipped as the parser does
  i = skip_space(text, i);
  if (i >= text.size() || text[i] != '{') return members;
  i = skip_space(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const std::size_t key_end = string_end(text, i);
    std::string key = json::parse(text.substr(i, key_end - i)).get<std::string>();
    i = skip_space(text, key_end);
    if (i >= text.size() || text[i] != ':') break;
    const std::size_t start = skip_space(text, i + 1);
    const std::size_t end = value_end(text, start);
    members[std::move(key)] = text.substr(start, end - start);
    i = skip_space(text, end);
    if (i < text.size() && text[i] == ',') i = skip_space(text, i + 1);
  }
  return members;
}

}  // namespace mirvane
