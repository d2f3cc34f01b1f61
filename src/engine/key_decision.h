#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"
#include "platform/key_output.h"
#include "engine/typing_state.h"
#include "platform/key_event.h"
#include "text/arabic_shaper_interface.h"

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

// The shaper of continuous typing and the last word it shaped with its glyphs: the next letter's
// re-typing needs the word as it was before that letter, and while the word has not changed
// since, it is not shaped again. Used by one thread (the hook's).
struct ArabicShaping {
  // Where the shaper is taken from when a key needs it (the engine's slot), or null: `shaper`
  // as it is given.
  const std::atomic<std::shared_ptr<const ArabicShaper>>* source = nullptr;
  std::shared_ptr<const ArabicShaper> shaper;  // null: not loaded
  std::shared_ptr<const ArabicShaper> cached_by;
  std::u32string word, shaped;
};

// A progress note as data: a literal, or numbers and the function that formats them when the
// note is written, off the hook thread.
struct KeyNote {
  std::string_view text;
  LogNoteFormat format = nullptr;
  std::int64_t a = 0, b = 0;
};

// The engine's whole answer to one key-down, in the order it is to happen: keys sent at once,
// one sequence the injection worker sends after those queued before it, the notes to log, and a
// warning when the answer stopped short. The typing state is updated in place. Reused from key
// to key (clear()), so steady typing does not allocate.
struct KeyDecision {
  KeySteps now;
  KeySteps queued;
  std::array<KeyNote, 4> notes{};
  std::size_t note_count = 0;
  std::string_view failure;  // a literal; empty when the whole answer was decided
  // What the answer is doing, put before a failure or a send's error when it is logged.
  std::string_view context;

  void note(std::string_view text) { push({text}); }
  void note(LogNoteFormat format, std::int64_t a, std::int64_t b) { push({{}, format, a, b}); }
  void clear() {
    now.clear();
    queued.clear();
    note_count = 0;
    failure = {};
    context = {};
  }

 private:
  void push(KeyNote n) {
    if (note_count == notes.size()) throw std::logic_error("too many notes for one key");
    notes[note_count++] = n;
  }
};

// The engine's answer to one key-down it acts on (a one- or two-character name, or "enter",
// "space", "backspace", "delete", with the skip window closed): updates `state` and fills
// `out`. Arabic re-typing is shaped here with `shaping`. `ctrl`: Ctrl was held.
// Pure apart from its arguments, so tests call it directly.
void decide_key(const KeyEvent& key, bool ctrl, const KeySettings& settings, ArabicShaping& shaping,
                TypingState& state, KeyDecision& out);

// Backspace or Delete took the last character typed: it leaves the word and the open runs.
void drop_last(TypingState& state);

}  // namespace mirvane
