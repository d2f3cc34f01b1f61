#include "platform/win32/dialog_windows.h"

#include <exception>

#include "base/logging.h"
#include "platform/win32/win32_error.h"

namespace mirvane::win32 {
namespace {

constexpr wchar_t kClassName[] = L"MirvaneDialog";
constexpr int kCloseButtonId = 1;

const wchar_t* title_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return L"More options";
    case DialogKind::apps_list: return L"Apps List";
    case DialogKind::insert: return L"Insert dialog";
    case DialogKind::auto_line_break: return L"Auto line break in Copy/Paste";
    case DialogKind::about: return L"About";
  }
  return L"Mirvane";
}

}  // namespace

Win32DialogWindows::~Win32DialogWindows() {
  for (const auto& [kind, window] : open_) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

void Win32DialogWindows::open_dialog(DialogKind kind, const DialogWidgets&) {
  if (open_.count(kind)) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static const ATOM registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (!registered) throw_last_error("RegisterClassExW");
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT rect{0, 0, 280, 80};
  AdjustWindowRectEx(&rect, style, FALSE, WS_EX_TOPMOST);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kClassName, title_of(kind), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
  if (!window) throw_last_error("CreateWindowExW");
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND button = CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 190, 44,
                                80, 26, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseButtonId)), instance,
                                nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  open_[kind] = window;
  ShowWindow(window, SW_SHOWNORMAL);
}

void Win32DialogWindows::refresh_dialog(DialogKind, const DialogWidgets&) {}

void Win32DialogWindows::close_dialog(DialogKind kind) {
  const auto it = open_.find(kind);
  if (it == open_.end()) return;
  const HWND window = it->second;
  open_.erase(it);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

void Win32DialogWindows::on_user_closed(HWND window) {
  for (const auto& [kind, open] : open_) {
    if (open != window) continue;
    const DialogKind closing = kind;
    try {
      if (on_close_) {
        on_close_(closing);
      } else {
        close_dialog(closing);
      }
    } catch (const std::exception& e) {
      log_warning(e.what());
    }
    // The logic closes the window; should it not, the user's close still does.
    close_dialog(closing);
    return;
  }
}

LRESULT CALLBACK Win32DialogWindows::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32DialogWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == kCloseButtonId))) {
    self->on_user_closed(window);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace mirvane::win32
