#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace mirvane {

// One step of the keys the engine sends, as data: decided under the typing-state lock, sent
// after it, by one sender.
struct KeyStep {
  enum class Kind : std::uint8_t {
    Tap,       // press and release a key (the engine's synthesizer)
    Text,      // type the characters whatever the layout
    Press,     // a key-down of the macro synthesizer, which the hook reports like a typed key
    Release,   // its key-up
    HoldDown,  // the macro synthesizer holds a modifier ("shift", "alt_l")
    HoldUp,    // and lets it go
    Wait,      // let `wait` pass on the clock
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

}  // namespace mirvane
