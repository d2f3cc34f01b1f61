#include <exception>
#include <string>

#include "base/logging.h"
#include "engine/callback_guard.h"
#include "engine/typing_engine.h"

namespace mirvane {

void TypingEngine::remap_keys() {
  std::lock_guard lock(_remap_lock);
  _remap_keys_locked();
}

void TypingEngine::unremap_keys() {
  std::lock_guard lock(_remap_lock);
  _unremap_keys_locked();
}

bool TypingEngine::remap_keys_if_running() {
  std::lock_guard lock(_remap_lock);
  if (running_status.load()) _remap_keys_locked();
  return remap_keys_status.load();
}

void TypingEngine::stop_and_unremap_keys() {
  std::lock_guard lock(_remap_lock);
  running_status.store(false);
  _unremap_keys_locked();
}

void TypingEngine::_remap_keys_locked() {
  if (remap_keys_status.load()) return;
  try {
    _backspace_hook = hook_.intercept_key("backspace", [this] { guarded([&] { _on_backspace_remap(); }); });
    _home_hook = hook_.swap_key("home", "end");
    _end_hook = hook_.swap_key("end", "home");
    remap_keys_status.store(true);
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to remap keys, Error: ") + e.what());
    // Leave nothing half installed; the watchdog tries again at its next tick.
    for (auto* handle : {&_backspace_hook, &_home_hook, &_end_hook}) {
      if (!*handle) continue;
      try {
        hook_.release_hook(**handle);
      } catch (const std::exception&) {
        // Already failing; the handle cannot be used again either way.
      }
      handle->reset();
    }
    remap_keys_status.store(false);
  }
}

void TypingEngine::_unremap_keys_locked() {
  try {
    for (auto* handle : {&_backspace_hook, &_home_hook, &_end_hook}) {
      if (!*handle) continue;
      hook_.release_hook(**handle);
      handle->reset();
    }
    remap_keys_status.store(false);
  } catch (const std::exception& e) {
    // The status stays set, so the next removal releases what is left.
    log_warning(std::string("Failed to UNremap keys, Error: ") + e.what());
  }
}

void TypingEngine::_on_backspace_remap() {
  if (_inject_queue.injecting()) return;  // dropped: it would land inside a correction
  if (!running_status.load() || hook_.is_held("ctrl")) {
    hook_.tap("backspace");
    return;
  }
  if (_go_up_in_progress.load()) return;
  bool go_up = false;
  {
    std::lock_guard lock(_buffer_lock);
    TypingState& s = state_;
    if (s.counter < s.max_counter) return;
    if (s.on_post_enter_line && s.chars_on_new_line <= 0 && !s.line_history.empty()) {
      _line_return(s);
      go_up = true;
    } else {
      if (s.chars_on_new_line > 0) --s.chars_on_new_line;
      _drop_last(s);
      s.counter = 0;
      s.max_counter = 0;
    }
  }
  if (go_up) {
    _start_go_up();
    return;
  }
  // The last character typed lies right of the caret.
  hook_.tap("right");
  hook_.tap("backspace");
  log_warning("I fixed your backspace (remap handler)");
}

}  // namespace mirvane
