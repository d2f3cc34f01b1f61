#pragma once

#include <cstdint>

#include "platform/win32_rules/held_modifiers.h"

namespace mirvane::win32_rules {

// AltGr reaches a low-level hook as a left Ctrl that the system makes up, followed by the right
// Alt with the same time stamp (again at each auto-repeat). That Ctrl is not the user's: it
// must neither complete a Ctrl hotkey nor make the character typed count as a Ctrl
// combination. Fed every key event in order, on the hook's thread.
class AltGrPairing {
 public:
  void on_key(std::uint32_t vk, bool down, std::uint32_t time) noexcept {
    if (vk == kVkLeftCtrl) {
      if (down) {
        ctrl_time_ = time;
        ctrl_pending_ = true;
      } else {
        ctrl_is_altgr_ = false;
        ctrl_pending_ = false;
      }
      return;
    }
    if (vk == kVkRightAlt && down && ctrl_pending_ && time == ctrl_time_) ctrl_is_altgr_ = true;
    ctrl_pending_ = false;
  }
  // Whether the left Ctrl that is down now came with AltGr.
  bool left_ctrl_is_altgr() const noexcept { return ctrl_is_altgr_; }

 private:
  std::uint32_t ctrl_time_ = 0;
  bool ctrl_pending_ = false;  // the last event was a left Ctrl key-down
  bool ctrl_is_altgr_ = false;
};

}  // namespace mirvane::win32_rules
