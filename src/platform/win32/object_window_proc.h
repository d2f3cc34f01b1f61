#pragma once

#include <windows.h>

namespace mirvane::win32 {

// The window procedure of a window that an object owns: the object comes as CreateWindowExW's
// last argument, is kept in GWLP_USERDATA from WM_NCCREATE on, and handles every message after
// that. T has `HWND window` and `LRESULT handle(UINT, WPARAM, LPARAM)`.
template <typename T>
LRESULT CALLBACK object_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    object->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!object) return DefWindowProcW(window, message, wparam, lparam);
  return object->handle(message, wparam, lparam);
}

}  // namespace mirvane::win32
