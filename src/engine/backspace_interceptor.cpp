#include <exception>
#include <string>

#include "base/logging.h"
#include "engine/callback_guard.h"
#include "engine/typing_engine.h"

namespace mirvane {

void TypingEngine::remap_keys() {
  std::lock_guard lock(remap_lock_);
  remap_keys_locked();
}

void TypingEngine::unremap_keys() {
  {
    std::lock_guard lock(remap_lock_);
    unremap_keys_locked();
  }
  output_.release_held();
}

bool TypingEngine::remap_keys_if_running() {
  // The running check and the installation share one lock with stop_and_unremap_keys, so a stop
  // cannot slip in between and leave hooks installed behind it.
  std::lock_guard lock(remap_lock_);
  if (running_status.load()) remap_keys_locked();
  return remap_keys_status.load();
}

void TypingEngine::stop_and_unremap_keys() {
  {
    std::lock_guard lock(remap_lock_);
    running_status.store(false);
    unremap_keys_locked();
  }
  output_.release_held();
}

void TypingEngine::remap_keys_locked() {
  if (remap_keys_status.load()) return;
  try {
    backspace_hook_ =
        input_.intercept_key("backspace", [this](const KeyEvent& key) { guarded([&] { on_backspace_remap(key); }); });
    home_hook_ = input_.swap_key("home", "end");
    end_hook_ = input_.swap_key("end", "home");
    remap_keys_status.store(true);
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to remap keys, Error: ") + e.what());
    // Leave nothing half installed; the watchdog tries again at its next tick.
    for (auto* handle : {&backspace_hook_, &home_hook_, &end_hook_}) {
      if (!*handle) continue;
      try {
        input_.release_hook(**handle);
      } catch (const std::exception&) {
        // Already failing; the handle cannot be used again either way.
      }
      handle->reset();
    }
    remap_keys_status.store(false);
  }
}

void TypingEngine::unremap_keys_locked() {
  try {
    for (auto* handle : {&backspace_hook_, &home_hook_, &end_hook_}) {
      if (!*handle) continue;
      input_.release_hook(**handle);
      handle->reset();
    }
    remap_keys_status.store(false);
  } catch (const std::exception& e) {
    // The status stays set, so the next removal releases what is left.
    log_warning(std::string("Failed to UNremap keys, Error: ") + e.what());
  }
}

void TypingEngine::on_backspace_remap(const KeyEvent& key) {
  if (inject_queue_.injecting()) return;  // dropped: it would land inside a correction
  KeySteps steps;
  if (!running_status.load() || key.ctrl()) {
    steps.tap("backspace");
    send(steps);
    return;
  }
  if (go_up_in_progress_.load()) return;
  bool go_up = false;
  {
    std::lock_guard lock(buffer_lock_);
    TypingState& s = state_;
    if (s.counter < s.max_counter) return;
    if (s.on_post_enter_line && s.chars_on_new_line <= 0 && !s.line_history.empty()) {
      line_return(s);
      go_up = true;
    } else {
      if (s.chars_on_new_line > 0) --s.chars_on_new_line;
      drop_last(s);
      s.counter = 0;
      s.max_counter = 0;
    }
  }
  if (go_up) {
    start_go_up();
    return;
  }
  // The last character typed lies right of the caret.
  steps.tap("right");
  steps.tap("backspace");
  send(steps);
  log_note("I fixed your backspace (remap handler)");
}

}  // namespace mirvane
