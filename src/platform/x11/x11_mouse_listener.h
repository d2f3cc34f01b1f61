#pragma once

#include <atomic>
#include <thread>

#include "platform/mouse_listener.h"

namespace mirvane::x11 {

// Clicks from XInput2 raw button events on the root window (every pointer, every client's
// window), on a thread of its own with its own connection; the position is the pointer's when
// the event is read. Wheel steps (buttons 4 to 7) are not clicks and are not reported.
class X11MouseListener final : public MouseListener {
 public:
  ~X11MouseListener() override;
  void start(ClickHandler handler) override;
  void stop() override;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace mirvane::x11
