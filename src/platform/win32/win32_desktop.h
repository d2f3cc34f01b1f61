#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/desktop.h"

namespace mirvane::win32 {

// GetForegroundWindow, GetWindowTextW, GetWindowThreadProcessId, GetKeyboardLayout. A window
// that is gone or has no title gives an empty title. The thread of a window is the thread that
// reads its keys: that of its focused window (GetGUIThreadInfo), else the window's own. Any
// thread.
class Win32Desktop final : public Desktop {
 public:
  WindowHandle foreground_window() override;
  std::string window_title(WindowHandle window) override;
  ThreadId window_thread(WindowHandle window) override;
  std::uintptr_t keyboard_layout(ThreadId thread) override;
  // By the integrity levels of the window's process and of this one (see win32_rules::input_refusal).
  InputRefusal input_refusal(WindowHandle window) override;
  // By GetWindowThreadProcessId and GetCurrentProcessId.
  bool belongs_to_this_process(WindowHandle window) override;
  // ToUnicodeEx on the keys A to Z without modifiers, leaving the keyboard state and dead keys
  // alone; asked once per layout, which does not change while it is loaded.
  std::u32string layout_letters(std::uintptr_t layout_handle) override;

 private:
  std::mutex letters_lock_;  // guards letters_
  std::map<std::uintptr_t, std::u32string> letters_;
};

}  // namespace mirvane::win32
