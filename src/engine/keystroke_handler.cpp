#include <algorithm>
#include <exception>

#include "base/logging.h"
#include "engine/corrections.h"
#include "engine/typing_engine.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

bool is_edit_word(std::string_view name) {
  return name == "enter" || name == "space" || name == "backspace" || name == "delete";
}

}  // namespace

void TypingEngine::finished_pressing_numbers(const KeyEvent& key) {
  Corrections out;
  {
    std::lock_guard lock(buffer_lock_);
    finish_run(state_.numbers_counter, key.name, out);
  }
  send_corrections(out, key);
}

void TypingEngine::finished_pressing_non_right_to_left(const KeyEvent& key) {
  Corrections out;
  {
    std::lock_guard lock(buffer_lock_);
    finish_run(state_.non_right_to_left_counter, key.name, out);
  }
  send_corrections(out, key);
}

void TypingEngine::send_corrections(const Corrections& out, const KeyEvent& key) {
  for (const Corrections::Step& step : out) {
    switch (step.kind) {
      case Corrections::Kind::Tap:
        for (int i = 0; i < step.count; ++i) hook_.tap(step.text);
        break;
      case Corrections::Kind::TypeText:
        hook_.type_text(out.text());
        break;
      case Corrections::Kind::Log:
        log_note(step.text);
        break;
      case Corrections::Kind::QueueLeft:
        inject_queue_.enqueue([this] { hook_.tap("left"); });
        break;
      case Corrections::Kind::ArabicLetter:
        queue_arabic(out.arabic());
        break;
      case Corrections::Kind::ArabicTwoLetters:
        fix_arabic_two_letters(key);
        break;
    }
  }
}

void TypingEngine::line_return(TypingState& s) {
  auto [chars, buffer] = std::move(s.line_history.back());
  s.line_history.pop_back();
  s.on_post_enter_line = !s.line_history.empty();
  s.buffer = std::move(buffer);
  s.chars_on_new_line = chars;
  go_up_in_progress_.store(true);
}

void TypingEngine::start_go_up() {
  try {
    spawn("go-up", [this] { do_go_up(); });
  } catch (...) {
    go_up_in_progress_.store(false);
    throw;
  }
}

void TypingEngine::do_go_up() {
  // Whatever happens, Backspace must not stay dead afterwards, and keys held meanwhile go now.
  struct Finish {
    std::atomic<bool>& flag;
    InjectionQueue& queue;
    ~Finish() {
      flag.store(false);
      queue.wake();
    }
  } finish{go_up_in_progress_, inject_queue_};
  try {
    clock_.sleep_for(Clock::Millis(120));
    hook_.tap("up");
    clock_.sleep_for(Clock::Millis(100));
    hook_.tap("home");
    clock_.sleep_for(Clock::Millis(200));
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  std::lock_guard lock(buffer_lock_);
  state_.counter = 0;
  state_.max_counter = 0;
}

void TypingEngine::on_press(const KeyEvent& key) {
  try {
    if (!running_status.load()) return;
    const std::string_view name = key.name;
    const KeyChars chars = key_chars(name);
    const bool ctrl = hook_.is_held("ctrl");
    const auto special_characters = lists_.special_characters_to_interact_continuous_writing.get();
    bool go_up = false;
    bool interacting = false;
    Corrections out;
    {
      std::lock_guard lock(buffer_lock_);
      TypingState& s = state_;
      // Line-start backspace: back to the line the engine left at Enter.
      if (s.counter >= s.max_counter && !go_up_in_progress_.load() && name == "backspace" && !ctrl) {
        if (s.on_post_enter_line && s.chars_on_new_line <= 0 && !s.line_history.empty()) {
          line_return(s);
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
            decide_key(key, ctrl, key_settings(special_characters.get()), s, out);
            // The shaper works on a copy of the word taken with the state.
            if (std::any_of(out.begin(), out.end(), [](const Corrections::Step& step) {
                  return step.kind == Corrections::Kind::ArabicLetter;
                }))
              word_.assign(s.buffer);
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
      start_go_up();
      return;
    }
    if (interacting) {
      try {
        send_corrections(out, key);
      } catch (const std::exception& e) {
        log_warning(e.what());
      }
    }
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

}  // namespace mirvane
