#pragma once

#include <functional>

namespace mirvane {

// Global mouse click listener. The handler is called for every button press and every release,
// on the listener's own thread.
class MouseListener {
 public:
  using ClickHandler = std::function<void(int x, int y, int button, bool pressed)>;
  virtual ~MouseListener() = default;
  virtual void start(ClickHandler handler) = 0;
  virtual void stop() = 0;
};

}  // namespace mirvane
