#pragma once

#include <atomic>

#include "platform/macro_sender.h"
#include "platform/win32/key_names.h"

namespace mirvane::win32 {

// MacroSender through SendInput, its keys carrying the macro signature (see Win32KeyboardHook
// for which of them are reported). Modifiers: "shift" (the left Shift), "alt_l" or "alt" (the
// left Alt), "ctrl". A letter or digit pressed while this sender holds Alt goes out as its
// virtual key, since only a virtual key triggers a menu accelerator; every other character is
// sent as itself (KEYEVENTF_UNICODE) whatever the keyboard layout. Each key reaches the
// application with only this sender's own holds added: modifiers the user still holds (the
// Ctrl+Shift of the hotkey that started a macro) are let go around it and pressed again after.
// Any thread.
class Win32MacroSender final : public MacroSender {
 public:
  void press(std::string_view key) override;
  void release(std::string_view key) override;
  void hold_down(std::string_view modifier) override;
  void hold_up(std::string_view modifier) override;

 private:
  void send(std::string_view key, bool down);
  std::atomic<int> alt_holds_{0};
  std::atomic<Modifiers> own_holds_{0};  // the modifiers held by hold_down
};

}  // namespace mirvane::win32
