#include "platform/x11_rules/wayland_front.h"

namespace mirvane::x11_rules {

WaylandFront::Reading WaylandFront::read(std::uint32_t active_window) {
  Reading reading;
  reading.idle = wayland_ && active_window == 0;
  reading.notice = reading.idle && !told_;
  if (reading.notice) told_ = true;
  return reading;
}

bool is_wayland_session(const char* wayland_display) { return wayland_display && *wayland_display; }

}  // namespace mirvane::x11_rules
