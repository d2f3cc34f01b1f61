#pragma once

#include <cstdint>

namespace mirvane::x11_rules {

// In a Wayland session an X client sees XWayland's windows alone: while a native Wayland window
// is in front, the window manager names no active window (_NET_ACTIVE_WINDOW is None), and the
// keys typed through XTEST reach no window of that kind. Mirvane then idles, and says so the first
// time only. Outside Wayland no active window is just a moment between two windows.
class WaylandFront {
 public:
  explicit WaylandFront(bool wayland_session) : wayland_(wayland_session) {}

  struct Reading {
    bool idle = false;    // a native Wayland window is in front
    bool notice = false;  // the first such reading: log it
  };
  // `active_window`: the window manager's active window, 0 when it names none.
  Reading read(std::uint32_t active_window);

 private:
  bool wayland_;
  bool told_ = false;
};

// A session is Wayland when WAYLAND_DISPLAY (given, or null when unset) names a display.
bool is_wayland_session(const char* wayland_display);

}  // namespace mirvane::x11_rules
