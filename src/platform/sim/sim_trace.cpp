/*
 * Turns trace events and key-downs into single lines of JSON. Both builders fill an ordered
 * object, whose members keep the order they were added in, and hand it to json_line. Typed text
 * passes through output_utf8 first, so its surrogates are already replaced when the JSON is
 * written.
 */
#include "platform/sim/sim_trace.h"

#include <nlohmann/json.hpp>

#include "text/utf.h"

namespace mirvane {

const char* trace_source_name(TraceSource source) {
  switch (source) {
    case TraceSource::user:
      return "user";
    case TraceSource::engine:
      return "engine";
    case TraceSource::macro:
      return "macro";
  }
  return "user";
}

std::string trace_json(const TraceEvent& event) {
  nlohmann::ordered_json j;
  j["from"] = trace_source_name(event.from);
  if (event.is_text()) {
    j["text"] = output_utf8(event.text);
  } else {
    j["key"] = event.key;
  }
  return json_line(j);
}

std::string key_event_json(const KeyEvent& event) {
  static constexpr std::pair<std::uint8_t, const char*> kModifiers[] = {
      {kModShift, "shift"}, {kModCtrl, "ctrl"}, {kModAlt, "alt"},
      {kModAltGr, "altgr"}, {kModWin, "win"},   {kModCapsLock, "caps lock"}};
  static constexpr const char* kOrigins[] = {"physical", "other program", "replayed", "macro"};
  nlohmann::ordered_json j;
  j["key_down"] = key_event_name(event);
  nlohmann::ordered_json modifiers = nlohmann::ordered_json::array();
  for (const auto& [bit, name] : kModifiers)
    if (event.modifiers & bit) modifiers.push_back(name);
  j["modifiers"] = std::move(modifiers);
  // The origin's number is the index, so kOrigins must follow the enumerator order and needs an
  // entry for each value.
  j["origin"] = kOrigins[static_cast<int>(event.origin)];
  return json_line(j);
}

std::string output_utf8(std::u32string_view text) {
  std::u32string clean(text);
  for (char32_t& c : clean) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  }
  return u32_to_utf8(clean);
}

// Recursion puts the spaces after commas and colons, which a compact dump() leaves out; an empty
// object gives {}.
std::string json_line(const nlohmann::ordered_json& value) {
  std::string out;
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += json_line(nlohmann::ordered_json(key));
      out += ": ";
      out += json_line(member);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      out += json_line(value[i]);
    }
    out += ']';
  } else {
    // -1 keeps the value on one line, false leaves non-ASCII characters unescaped, and replace
    // avoids the exception the default handler throws on invalid UTF-8.
    out = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return out;
}

}  // namespace mirvane
