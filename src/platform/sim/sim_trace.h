#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "platform/key_event.h"

namespace mirvane {

// Who sent an event that reached the window in front.
enum class TraceSource { user, engine, macro };

const char* trace_source_name(TraceSource source);  // "user", "engine", "macro"

// One event that reached the window in front: a key (with its held modifiers, "shift+home")
// or, from a Text step, a text.
struct TraceEvent {
  TraceSource from = TraceSource::user;
  std::string key;      // empty for a typed text
  std::u32string text;  // the typed text
  std::string window;   // title of the window it reached
  Clock::Millis at{0};  // virtual time

  bool is_text() const { return key.empty(); }
};

// One JSON line without line end: {"from": "user", "key": "a"} or {"from": "engine", "text": "ש"}.
std::string trace_json(const TraceEvent& event);

// One key-down as the key input reported it, as a JSON line without line end:
// {"key_down": "ש", "modifiers": ["ctrl"], "origin": "physical"}; the key by key_event_name,
// the modifiers in the order shift, ctrl, alt, altgr, win, caps lock.
std::string key_event_json(const KeyEvent& event);

// A text as UTF-8 for the output, each unpaired surrogate written as one U+FFFD.
std::string output_utf8(std::u32string_view text);

// A value as one line of UTF-8 JSON with ", " and ": " between members, as every line of the
// simulated desktop's output is written; text that is not UTF-8 (an unpaired surrogate in its
// 3-byte form) becomes U+FFFD.
std::string json_line(const nlohmann::ordered_json& value);

}  // namespace mirvane
