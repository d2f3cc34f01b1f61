#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/corrections.h"
#include "engine/typing_state.h"
#include "platform/key_event.h"

namespace mirvane {

// What the per-key decision reads besides the key and the typing state, taken at the key.
struct KeySettings {
  bool fix_numbers = true;              // "Fix numbers"
  bool fix_special_characters = true;   // "Fix special characters"
  bool fix_non_right_to_left = true;    // "Fix non right-to-left language"
  bool tashkeel = false;                // tashkeel in continuous typing
  bool backspace_intercepted = false;   // the interceptor answers Backspace instead
  // The special-character list; absent (or null) means the built-in ranges.
  const std::optional<std::vector<char32_t>>* special_characters = nullptr;
};

// The engine's answer to one key-down it acts on (a one- or two-character name, or "enter",
// "space", "backspace", "delete", with the skip window closed): updates `state` and appends the
// keys to send, actions to queue and lines to log to `out`, in order. `ctrl`: Ctrl was held.
// Pure apart from its arguments, so tests call it directly.
void decide_key(const KeyEvent& key, bool ctrl, const KeySettings& settings, TypingState& state, Corrections& out);

// Closes one run (digits or left-to-right letters) that `run_counter` counts: the key that
// ended it landed at the run's right end and goes to the line start instead.
void finish_run(int& run_counter, std::string_view name, Corrections& out);

// Backspace or Delete took the last character typed: it leaves the word and the open runs.
void drop_last(TypingState& state);

}  // namespace mirvane
