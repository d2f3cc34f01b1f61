#pragma once

#include <mutex>

#include "platform/mouse_listener.h"

namespace mirvane {

// The mouse of the simulated desktop: click() calls the handler for a press and a release on
// the calling thread, which plays the listener's own thread. Nothing is called while the
// listener is not started. Threads: any.
class SimMouseListener final : public MouseListener {
 public:
  void start(ClickHandler handler) override;
  void stop() override;

  void click(int x = 100, int y = 100, int button = 1);
  bool running() const;

 private:
  mutable std::mutex mutex_;  // guards handler_
  ClickHandler handler_;
};

}  // namespace mirvane
