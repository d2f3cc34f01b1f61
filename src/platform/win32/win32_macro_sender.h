#pragma once

#include <atomic>

#include "platform/macro_sender.h"

namespace mirvane::win32 {

// MacroSender through SendInput, its keys carrying the macro signature (see Win32KeyboardHook
// for which of them are reported). Modifiers: "shift" (the left Shift), "alt_l" or "alt" (the
// left Alt), "ctrl". A letter or digit pressed while this sender holds Alt goes out as its
// virtual key, since only a virtual key triggers a menu accelerator; every other character is
// sent as itself (KEYEVENTF_UNICODE) whatever the keyboard layout. Any thread.
class Win32MacroSender final : public MacroSender {
 public:
  void press(std::string_view key) override;
  void release(std::string_view key) override;
  void hold_down(std::string_view modifier) override;
  void hold_up(std::string_view modifier) override;

 private:
  void send(std::string_view key, bool down);
  std::atomic<int> alt_holds_{0};
};

}  // namespace mirvane::win32
