#include <exception>

#include "base/logging.h"
#include "engine/corrections.h"
#include "engine/typing_engine.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr std::string_view kLamAlefKey = "\u0644\u0627";

bool is_edit_word(std::string_view name) {
  return name == "enter" || name == "space" || name == "backspace" || name == "delete";
}

// The mirror of a one-character bracket name, as a key name that outlives the call; empty for
// any other character.
std::string_view mirrored_bracket_key(char32_t c) {
  static constexpr std::string_view kBrackets = "()[]{}<>";
  const char32_t mirrored = mirror_bracket(c);
  if (mirrored == c) return {};
  return kBrackets.substr(kBrackets.find(static_cast<char>(mirrored)), 1);
}

}  // namespace

void TypingEngine::_finish_run(int& run_counter, std::string_view name, Corrections& out) {
  if (run_counter == 0) return;
  // The key landed at the run's right end: take it back and type it at the line start instead.
  // The lam-alef key inserted two letters; both go.
  out.tap("backspace");
  if (name == kLamAlefKey) out.tap("backspace");
  out.tap("home");
  out.tap(name);
  run_counter = 0;
}

void TypingEngine::_close_runs(TypingState& s, std::string_view name, Corrections& out) {
  if (settings_.interact_with_numbers_continuous_writing.load()) _finish_run(s.numbers_counter, name, out);
  if (settings_.interact_with_non_right_to_left_language_continuous_writing.load())
    _finish_run(s.non_right_to_left_counter, name, out);
}

void TypingEngine::finished_pressing_numbers(const KeyEvent& key) {
  Corrections out;
  {
    std::lock_guard lock(_buffer_lock);
    _finish_run(state_.numbers_counter, key.name, out);
  }
  _send(out, key);
}

void TypingEngine::finished_pressing_non_right_to_left(const KeyEvent& key) {
  Corrections out;
  {
    std::lock_guard lock(_buffer_lock);
    _finish_run(state_.non_right_to_left_counter, key.name, out);
  }
  _send(out, key);
}

void TypingEngine::_send(const Corrections& out, const KeyEvent& key) {
  for (const Corrections::Step& step : out) {
    switch (step.kind) {
      case Corrections::Kind::Tap:
        hook_.tap(step.text);
        break;
      case Corrections::Kind::Log:
        log_warning(step.text);
        break;
      case Corrections::Kind::QueueLeft:
        _inject_queue.enqueue([this] { hook_.tap("left"); });
        break;
      case Corrections::Kind::ArabicLetter:
        _queue_arabic(arabic_stage_);
        break;
      case Corrections::Kind::ArabicTwoLetters:
        fix_arabic_two_letters(key);
        break;
    }
  }
}

void TypingEngine::_line_return(TypingState& s) {
  auto [chars, buffer] = std::move(s.line_history.back());
  s.line_history.pop_back();
  s.on_post_enter_line = !s.line_history.empty();
  s.buffer = std::move(buffer);
  s.chars_on_new_line = chars;
  _go_up_in_progress.store(true);
}

void TypingEngine::_start_go_up() {
  try {
    _spawn("go-up", [this] { _do_go_up(); });
  } catch (...) {
    _go_up_in_progress.store(false);
    throw;
  }
}

void TypingEngine::_do_go_up() {
  // Whatever happens, Backspace must not stay dead afterwards.
  struct Finish {
    std::atomic<bool>& flag;
    ~Finish() { flag.store(false); }
  } finish{_go_up_in_progress};
  try {
    clock_.sleep_for(Clock::Millis(120));
    hook_.tap("up");
    clock_.sleep_for(Clock::Millis(100));
    hook_.tap("home");
    clock_.sleep_for(Clock::Millis(200));
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  std::lock_guard lock(_buffer_lock);
  state_.counter = 0;
  state_.max_counter = 0;
}

void TypingEngine::on_press(const KeyEvent& key) {
  try {
    if (!running_status.load()) return;
    const std::string_view name = key.name;
    const KeyChars chars = key_chars(name);
    const bool ctrl = hook_.is_held("ctrl");
    bool go_up = false;
    bool interacting = false;
    Corrections out;
    {
      std::lock_guard lock(_buffer_lock);
      TypingState& s = state_;
      // Line-start backspace: back to the line the engine left at Enter.
      if (s.counter >= s.max_counter && !_go_up_in_progress.load() && name == "backspace" && !ctrl) {
        if (s.on_post_enter_line && s.chars_on_new_line <= 0 && !s.line_history.empty()) {
          _line_return(s);
          go_up = true;
        } else if (s.chars_on_new_line > 0) {
          --s.chars_on_new_line;
        }
      }
      if (!go_up) {
        interacting = to_interact.load() && (chars.count == 1 || chars.count == 2 || is_edit_word(name)) &&
                      s.counter >= s.max_counter;
        if (interacting) {
          try {
            _stage_interaction(s, key, chars, ctrl, out);
          } catch (const std::exception& e) {
            interacting = false;
            log_warning(e.what());
          }
        } else {
          // Only counted; a left-to-right letter still opens a run, which the first
          // right-to-left key after interaction starts will close.
          ++s.counter;
          if (chars.count == 1 && ucd::is_letter(chars.first) && !is_right_to_left_char(chars.first)) {
            ++s.non_right_to_left_counter;
            s.buffer.clear();
          }
        }
      }
    }
    if (go_up) {
      _start_go_up();
      return;
    }
    if (interacting) {
      try {
        _send(out, key);
      } catch (const std::exception& e) {
        log_warning(e.what());
      }
    }
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void TypingEngine::_stage_interaction(TypingState& s, const KeyEvent& key, KeyChars chars, bool ctrl,
                                      Corrections& out) {
  const std::string_view name = key.name;
  if (chars.count == 2) {
    out.log("Special key pressed");
    if (name == kLamAlefKey && !ctrl) {
      _close_runs(s, name, out);
      out.arabic_two_letters();
    }
    return;
  }
  if (ctrl) {
    // With Ctrl held only the letter rule applies, to every letter.
    if (chars.count == 1 && ucd::is_letter(chars.first)) {
      ++s.non_right_to_left_counter;
      s.buffer.clear();
    }
    return;
  }
  if (name == "enter") {
    _close_runs(s, name, out);
    s.line_history.emplace_back(s.chars_on_new_line, std::move(s.buffer));
    s.buffer.clear();
    s.on_post_enter_line = true;
    s.chars_on_new_line = 0;
    s.counter = 0;
    s.max_counter = 0;
    out.log("Clear buffer after enter");
    // The application broke the line at the caret; break it at the line's end instead.
    out.tap("backspace");
    out.tap("end");
    out.tap("enter");
    out.log("I fixed your enter");
    return;
  }
  if (name == "space") {
    _close_runs(s, name, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    out.log("Clear buffer after space");
    out.queue_left();
    out.log("I pressed left for you");
    return;
  }
  if (name == "backspace") {
    if (remap_keys_status.load()) return;
    _drop_last(s);
    // The last character typed lies right of the caret.
    out.tap("right");
    out.tap("backspace");
    out.log("I fixed your backspace");
    s.counter = 0;
    s.max_counter = 0;
    return;
  }
  if (name == "delete") {
    _drop_last(s);
    return;
  }
  if (chars.count != 1) return;

  const char32_t c = chars.first;
  if (is_digit_char(c)) {
    // A digit does not close an open digit run.
    if (settings_.interact_with_non_right_to_left_language_continuous_writing.load())
      _finish_run(s.non_right_to_left_counter, name, out);
    ++s.numbers_counter;
    s.buffer.clear();
    out.log("Cleared buffer after number");
  } else if (is_bracket_char(c)) {
    _close_runs(s, name, out);
    if (settings_.interact_with_special_characters_continuous_writing.load()) {
      out.tap("backspace");
      out.tap(mirrored_bracket_key(c));
    }
    out.tap("left");
    s.buffer.clear();
    out.log("Cleared buffer after brackets");
  } else if (is_thaana_char(c)) {
    _close_runs(s, name, out);
    out.tap("left");
    s.buffer.clear();
    ++s.chars_on_new_line;
    out.log("Fixed Maldivian char");
  } else if (is_hebrew_char(c)) {
    _close_runs(s, name, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    out.queue_left();
    out.log_hebrew(s.on_post_enter_line, s.chars_on_new_line);
  } else if (is_arabic_script_char(c)) {
    _close_runs(s, name, out);
    _stage_arabic_letter(s, c);
    out.arabic_letter();
    ++s.chars_on_new_line;
    out.log("Fixed arabic char on windows");
  } else if (special_char_to_interact(key)) {
    _close_runs(s, name, out);
    if (settings_.interact_with_special_characters_continuous_writing.load()) {
      out.tap("left");
      s.buffer.clear();
      out.log("Cleared buffer after non-arabic letter");
    }
  } else if (ucd::is_letter(c)) {
    ++s.non_right_to_left_counter;
    s.buffer.clear();
  }
}

}  // namespace mirvane
