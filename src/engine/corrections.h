#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mirvane {

// How an Arabic letter's re-typing goes, decided with the state it was typed in.
struct ArabicStage {
  bool was_empty = false;        // the letter starts a word
  bool previous_is_lam = false;  // lam then an alef: the pair may become one ligature
  bool tashkeel = false;         // the whole word is re-typed
};

// The keys, queued actions and log lines the keystroke handler decides on while it holds the
// typing-state lock, in the order they are to happen. They are carried out after the lock is
// released, so no injection or log write runs under it. Fixed capacity: the longest answer to
// one key (Enter closing two runs) has 11 steps, and nothing here allocates.
class Corrections {
 public:
  enum class Kind {
    Tap,               // tap the key `text`, `count` times
    TypeText,          // type the text held in this object
    Log,               // log `text`
    QueueLeft,         // queue an action that taps "left"
    ArabicLetter,      // shape the word and queue the re-typing action
    ArabicTwoLetters,  // the lam-alef key's direct re-typing
  };
  struct Step {
    Kind kind;
    std::string_view text;
    int count = 1;
  };

  Corrections() = default;
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  // `key` must outlive the send: it is a key word literal or the handled key's own name.
  void tap(std::string_view key, int times = 1) {
    if (times > 0) push({Kind::Tap, key, times});
  }
  // Up to kMaxText characters, typed as text whatever the layout.
  void type_text(std::u32string_view text) {
    if (text.size() > kMaxText) throw std::logic_error("too much text for one key");
    text.copy(text_, text.size());
    text_size_ = text.size();
    push({Kind::TypeText, {}});
  }
  std::u32string_view text() const { return {text_, text_size_}; }
  // `message` must outlive the send (a literal).
  void log(std::string_view message) { push({Kind::Log, message}); }
  void queue_left() { push({Kind::QueueLeft, {}}); }
  void arabic_letter(const ArabicStage& stage) {
    arabic_ = stage;
    push({Kind::ArabicLetter, {}});
  }
  const ArabicStage& arabic() const { return arabic_; }
  void arabic_two_letters() { push({Kind::ArabicTwoLetters, {}}); }
  // "Fixed hebrew char | on_new_line=True chars=3", formatted into this object.
  void log_hebrew(bool on_new_line, int chars) {
    const int n = std::snprintf(hebrew_line_, sizeof hebrew_line_, "Fixed hebrew char | on_new_line=%s chars=%d",
                                on_new_line ? "True" : "False", chars);
    push({Kind::Log, std::string_view(hebrew_line_, n > 0 ? static_cast<std::size_t>(n) : 0)});
  }

  static constexpr std::size_t kMaxText = 8;

  const Step* begin() const { return steps_.data(); }
  const Step* end() const { return steps_.data() + size_; }
  std::size_t size() const { return size_; }

 private:
  void push(Step step) {
    if (size_ == steps_.size()) throw std::logic_error("too many corrections for one key");
    steps_[size_++] = step;
  }

  std::array<Step, 16> steps_{};
  std::size_t size_ = 0;
  char hebrew_line_[64] = {};
  char32_t text_[kMaxText] = {};
  std::size_t text_size_ = 0;
  ArabicStage arabic_;
};

}  // namespace mirvane
