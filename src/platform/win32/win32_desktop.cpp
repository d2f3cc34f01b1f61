#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"
#include "text/utf.h"
#include "platform/win32_rules/elevation.h"
#include "platform/win32_rules/layout_thread.h"

namespace mirvane::win32 {
namespace {

// The process's mandatory integrity level; nullopt when its token cannot be read.
std::optional<std::uint32_t> integrity_level(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  std::optional<std::uint32_t> level;
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count > 0) level = *GetSidSubAuthority(sid, count - 1);
  }
  CloseHandle(token);
  return level;
}

}  // namespace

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
  // The count includes room for the NUL: a title of 5 characters gets a buffer of 6, 5 are copied,
  // and the resize drops the NUL.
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
  // Stays 0 when no window of the thread has the focus; layout_thread then gets only the window's
  // own thread.
  DWORD focus_thread = 0;
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus)
    focus_thread = GetWindowThreadProcessId(info.hwndFocus, nullptr);
  return win32_rules::layout_thread(thread, focus_thread);
}

std::uintptr_t Win32Desktop::keyboard_layout(ThreadId thread) {
  return reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(thread));
}

InputRefusal Win32Desktop::input_refusal(WindowHandle window) {
  if (window == 0) return InputRefusal::none;
  static const std::optional<std::uint32_t> our_level = integrity_level(GetCurrentProcess());
  DWORD process_id = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process_id);
  if (process_id == 0) return InputRefusal::none;  // the window is gone
  std::optional<std::uint32_t> front_level;
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id)) {
    front_level = integrity_level(process);
    CloseHandle(process);
  }
  switch (win32_rules::input_refusal(our_level, front_level)) {
    case win32_rules::Refusal::none: return InputRefusal::none;
    case win32_rules::Refusal::higher_level: return InputRefusal::higher_rights;
    case win32_rules::Refusal::unknown_level: return InputRefusal::unqueried;
  }
  return InputRefusal::unqueried;
}

bool Win32Desktop::belongs_to_this_process(WindowHandle window) {
  if (window == 0) return false;
  DWORD process_id = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process_id);
  return process_id != 0 && process_id == GetCurrentProcessId();
}


std::u32string Win32Desktop::layout_letters(std::uintptr_t layout_handle) {
  std::lock_guard lock(letters_lock_);
  if (const auto it = letters_.find(layout_handle); it != letters_.end()) return it->second;
  const HKL layout = reinterpret_cast<HKL>(layout_handle);
  const BYTE no_modifiers[256] = {};
  std::u16string letters;
  for (UINT key = 'A'; key <= 'Z'; ++key) {
    wchar_t out[8];
    const UINT scan = MapVirtualKeyExW(key, MAPVK_VK_TO_VSC, layout);
    // Flag 4: the keyboard state, dead keys included, stays as it was.
    const int n = ToUnicodeEx(key, scan, no_modifiers, out, 8, 4, layout);
    if (n >= 1) letters += static_cast<char16_t>(out[0]);
  }
  return letters_[layout_handle] = utf16_to_u32(letters);
}

}  // namespace mirvane::win32
