#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32_rules/layout_thread.h"

namespace mirvane::win32 {

Desktop::WindowHandle Win32Desktop::foreground_window() {
  return reinterpret_cast<WindowHandle>(GetForegroundWindow());
}

std::string Win32Desktop::window_title(WindowHandle window) {
  if (window == 0) return {};
  const HWND hwnd = reinterpret_cast<HWND>(window);
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // The title may change between the two calls; the second call's count is what was copied.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, title.data(), length + 1);
  title.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return to_utf8(title);
}

Desktop::ThreadId Win32Desktop::window_thread(WindowHandle window) {
  if (window == 0) return 0;
  const DWORD thread = GetWindowThreadProcessId(reinterpret_cast<HWND>(window), nullptr);
  if (thread == 0) return 0;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  DWORD focus_thread = 0;
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus)
    focus_thread = GetWindowThreadProcessId(info.hwndFocus, nullptr);
  return win32_rules::layout_thread(thread, focus_thread);
}

std::uintptr_t Win32Desktop::keyboard_layout(ThreadId thread) {
  return reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(thread));
}

}  // namespace mirvane::win32
