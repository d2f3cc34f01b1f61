#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/key_event.h"

namespace mirvane {

// One step of the keys the engine sends, as data: decided under the engine's lock, sent after it
// through the one KeyOutput.
struct KeyStep {
  enum class Kind : std::uint8_t {
    Tap,       // press and release a key: a correction, reported to no handler
    Text,      // type the characters whatever the layout, reported to no handler
    Press,     // a macro key's key-down, reported as a Macro key-down (see KeyOutput)
    Release,   // its key-up
    HoldDown,  // a macro holds a modifier ("shift", "alt_l") for the keys after it
    HoldUp,    // and lets it go
    Wait,      // let `wait` pass on the sender's clock; never given to a KeyOutput
  };
  Kind kind = Kind::Tap;
  // A key word literal ("left", "shift"); empty when the step names characters instead.
  std::string_view word;
  // The characters (Tap, Text, Press, Release without a word), in the sequence's text.
  std::uint32_t at = 0, size = 0;
  Clock::Millis wait{0};
};

// An ordered sequence of steps that owns its characters, so it can be queued and sent later.
class KeySteps {
 public:
  KeySteps() = default;
  KeySteps(KeySteps&&) noexcept = default;
  KeySteps& operator=(KeySteps&&) noexcept = default;
  KeySteps(const KeySteps&) = delete;
  KeySteps& operator=(const KeySteps&) = delete;

  // `word` must outlive the send: a literal.
  void tap(std::string_view word, int times = 1) {
    for (int i = 0; i < times; ++i) steps_.push_back(make(KeyStep::Kind::Tap, word));
  }
  // The key that types `chars` (one character, or the two of the lam-alef key).
  void tap_chars(std::u32string_view chars, int times = 1) {
    for (int i = 0; i < times; ++i) push_chars(KeyStep::Kind::Tap, chars);
  }
  void text(std::u32string_view chars) { push_chars(KeyStep::Kind::Text, chars); }
  void press(std::string_view word) { steps_.push_back(make(KeyStep::Kind::Press, word)); }
  void release(std::string_view word) { steps_.push_back(make(KeyStep::Kind::Release, word)); }
  void press_chars(std::u32string_view chars) { push_chars(KeyStep::Kind::Press, chars); }
  void release_chars(std::u32string_view chars) { push_chars(KeyStep::Kind::Release, chars); }
  void hold_down(std::string_view modifier) { steps_.push_back(make(KeyStep::Kind::HoldDown, modifier)); }
  void hold_up(std::string_view modifier) { steps_.push_back(make(KeyStep::Kind::HoldUp, modifier)); }
  void wait(Clock::Millis time) {
    KeyStep step = make(KeyStep::Kind::Wait);
    step.wait = time;
    steps_.push_back(step);
  }

  std::span<const KeyStep> steps() const { return steps_; }
  std::u32string_view text() const { return text_; }
  const KeyStep* begin() const { return steps_.data(); }
  const KeyStep* end() const { return steps_.data() + steps_.size(); }
  std::size_t size() const { return steps_.size(); }
  bool empty() const { return steps_.empty(); }
  std::u32string_view chars(const KeyStep& step) const { return std::u32string_view(text_).substr(step.at, step.size); }
  // Becomes a copy of `other`, in the memory it has.
  void assign(const KeySteps& other) {
    steps_.assign(other.steps_.begin(), other.steps_.end());
    text_.assign(other.text_);
  }
  // Empties the sequence and keeps its memory, so a sequence reused at each key stops allocating.
  void clear() {
    steps_.clear();
    text_.clear();
  }

 private:
  static KeyStep make(KeyStep::Kind kind, std::string_view word = {}) {
    KeyStep step;
    step.kind = kind;
    step.word = word;
    return step;
  }
  void push_chars(KeyStep::Kind kind, std::u32string_view chars) {
    KeyStep step = make(kind);
    step.at = static_cast<std::uint32_t>(text_.size());
    step.size = static_cast<std::uint32_t>(chars.size());
    text_.append(chars);
    steps_.push_back(step);
  }

  std::vector<KeyStep> steps_;
  std::u32string text_;
};

// The keys the engine sends, and the type-ahead that keeps the user's keys behind the
// corrections still to come.
//
// Rules every implementation keeps (the engine depends on them):
// - Tap and Text steps reach the foreground application as typed keys, whatever modifiers the
//   user holds, are never reported to the key input's handlers and are not intercepted or
//   swapped;
// - Press and Release steps are the line macros' keys: they reach the application with the
//   modifiers the steps hold (HoldDown/HoldUp) and nothing the user holds; their key-downs are
//   reported to the key-down handlers (origin Macro), except Alt presses and a character pressed
//   while no modifier is held (the lam-alef ligature of the Arabic re-typing), so that the skip
//   windows count what the key input reports;
// - a Tap or Press of characters types them (a key of the layout or not).
//
// Threads: any. Failures throw PlatformError; what went before the failing step was sent, and the
// modifiers the steps held are let go.
class KeyOutput {
 public:
  virtual ~KeyOutput() = default;

  // Sends the steps in order; each step's characters are in `text`. Wait steps are the caller's.
  virtual void send(std::span<const KeyStep> steps, std::u32string_view text) = 0;
  void send(const KeySteps& steps) { send(steps.steps(), steps.text()); }

  // Type-ahead: while `should_hold` answers true (the engine's corrections for earlier keys are
  // still to come), and while anything is held, user key events (downs and ups, modifiers too)
  // are held in order instead of passed; `on_held` runs after each is held (on the key input's
  // thread, it must not block). When kMaxHeldKeys are held, the next event is swallowed and
  // everything held goes at once after all, in order, handed to no handler (their corrections
  // would come out of place), and one line is logged. Mouse buttons pressed while keys are held
  // wait behind them. An empty `should_hold` holds nothing.
  virtual void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) = 0;
  // Sends the held events in order up to and including the first key-down, which is then
  // handled as the user's key (interceptions, swaps, key-down handlers, hotkeys) before this
  // returns. Key-downs handed on before are waited for first; when their handlers queued
  // corrections (`should_hold` answers true), nothing is sent and this returns true, so that
  // the corrections go first. False when nothing was held. Not from inside a handler.
  virtual bool replay_held_key() = 0;
  // Sends everything held at once, in order, each key handled as the user's; nothing is lost.
  virtual void release_held() = 0;

  static constexpr std::size_t kMaxHeldKeys = 256;
};

}  // namespace mirvane
