#include "platform/x11_rules/capture_gate.h"

namespace mirvane::x11_rules {

void CaptureGate::on_posted(Millis now) {
  if (posted_ == handled_) progress_ = now;
  ++posted_;
}

void CaptureGate::on_handled(Millis now) {
  if (handled_ < posted_) ++handled_;
  progress_ = now;
}

bool CaptureGate::stalled(Millis now) const { return posted_ > handled_ && now - progress_ >= kStallLimit; }

bool is_physical_keyboard(std::string_view device_name, bool slave_keyboard) {
  return slave_keyboard && device_name.find("XTEST") == std::string_view::npos;
}

}  // namespace mirvane::x11_rules
