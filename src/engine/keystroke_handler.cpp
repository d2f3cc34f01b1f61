#include <exception>
#include <string>
#include <utility>

#include "base/logging.h"
#include "engine/typing_engine.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

bool is_edit_key(Key key) { return key == Key::Enter || key == Key::Space || key == Key::Backspace || key == Key::Delete; }

}  // namespace

void TypingEngine::send(const KeySteps& steps) {
  const std::span<const KeyStep> all = steps.steps();
  std::size_t first = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i].kind != KeyStep::Kind::Wait) continue;
    // The steps up to this wait go in one call.
    if (i > first) output_.send(all.subspan(first, i - first), steps.text());
    first = i + 1;
    if (i < all.size()) clock_.sleep_for(all[i].wait);
  }
}

void TypingEngine::carry_out(KeyDecision& d) {
  try {
    send(d.now);
    if (!d.queued.empty()) inject_queue_.enqueue(d.queued);
  } catch (const std::exception& e) {
    log_warning(std::string(d.context) + e.what());
    return;
  }
  for (std::size_t i = 0; i < d.note_count; ++i) {
    const KeyNote& note = d.notes[i];
    if (note.format) log_note(note.format, note.a, note.b);
    else log_note(note.text);
  }
  if (!d.failure.empty()) log_warning(std::string(d.context) + std::string(d.failure));
}

// The caller holds buffer_lock_ and has checked that line_history is not empty. The flag goes up
// here, before the task exists, so that a second Backspace cannot take another line off the
// history meanwhile.
void TypingEngine::line_return(TypingState& s) {
  auto [chars, buffer] = std::move(s.line_history.back());
  s.line_history.pop_back();
  s.on_post_enter_line = !s.line_history.empty();
  s.buffer = std::move(buffer);
  s.chars_on_new_line = chars;
  go_up_in_progress_.store(true);
}

// If no thread starts, do_go_up never runs its Finish, so the flag is lowered here.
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
    KeySteps steps;
    steps.wait(Clock::Millis(120));
    steps.tap("up");
    steps.wait(Clock::Millis(100));
    steps.tap("home");
    steps.wait(Clock::Millis(200));
    send(steps);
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
    const KeyChars chars = key_chars(key);
    const bool ctrl = key.ctrl();
    const auto special_characters = lists_.special_characters_to_interact_continuous_writing.get();
    bool go_up = false;
    bool interacting = false;
    KeyDecision& d = decision_;
    d.clear();
    {
      std::lock_guard lock(buffer_lock_);
      TypingState& s = state_;
      // Line-start backspace: back to the line the engine left at Enter.
      if (s.counter >= s.max_counter && !go_up_in_progress_.load() && key.key == Key::Backspace && !ctrl) {
        if (s.on_post_enter_line && s.chars_on_new_line <= 0 && !s.line_history.empty()) {
          line_return(s);
          go_up = true;
        } else if (s.chars_on_new_line > 0) {
          --s.chars_on_new_line;
        }
      }
      if (!go_up) {
        interacting = to_interact.load() && (chars.count == 1 || chars.count == 2 || is_edit_key(key.key)) &&
                      s.counter >= s.max_counter;
        if (interacting) {
          try {
            decide_key(key, ctrl, key_settings(special_characters.get()), shaping_, s, d);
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
    if (interacting) carry_out(d);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

}  // namespace mirvane
