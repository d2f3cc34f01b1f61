/*
 * Holds the handler that start() stores and stop() clears, and plays each click through it.
 */
#include "platform/sim/sim_mouse_listener.h"

namespace mirvane {

void SimMouseListener::start(ClickHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void SimMouseListener::stop() {
  std::lock_guard lock(mutex_);
  handler_ = nullptr;
}

void SimMouseListener::click(int x, int y, int button) {
  ClickHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The copy runs unlocked, so a handler may call stop() itself and still gets the release.
    handler = handler_;
  }
  if (!handler) return;
  handler(x, y, button, true);
  handler(x, y, button, false);
}

bool SimMouseListener::running() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

}  // namespace mirvane
