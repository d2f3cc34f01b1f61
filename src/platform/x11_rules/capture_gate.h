#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace mirvane::x11_rules {

// Whether the physical keyboards are grabbed. While grabbed their keys reach only us and are
// passed on from our forwarding loop; if our side stops answering, the keyboard is dead until
// the process ends. So the grab is taken only while capture is wanted (a target in front with a
// right-to-left layout, the engine running), never while the screen is locked (no corrections
// typed into a password field), and dropped as soon as the engine side has left a key it was
// given unhandled for kStallLimit. After a stall capture stays off until the engine side has
// caught up. One thread (the forwarding loop), times on a monotonic clock.
class CaptureGate {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr Millis kStallLimit{1000};

  void set_wanted(bool wanted) { wanted_ = wanted; }
  void set_locked(bool locked) { locked_ = locked; }
  // A key was handed to the engine side / the engine side finished one.
  void on_posted(Millis now);
  void on_handled(Millis now);
  bool stalled(Millis now) const;
  bool should_grab(Millis now) const { return wanted_ && !locked_ && !stalled(now); }

 private:
  bool wanted_ = false;
  bool locked_ = false;
  std::uint64_t posted_ = 0, handled_ = 0;
  Millis progress_{0};  // the last handled key, or the post that made the engine side busy
};

// Whether an XInput device is a keyboard to grab: a physical slave keyboard, not the server's
// XTEST keyboard, through which our own keys (and other programs') come.
bool is_physical_keyboard(std::string_view device_name, bool slave_keyboard);

}  // namespace mirvane::x11_rules
