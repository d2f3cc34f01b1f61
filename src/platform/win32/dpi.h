#pragma once

#include <windows.h>

namespace mirvane::win32 {

// The DPI a window is drawn at (per monitor under Windows 10 1607 and later, else the system's).
UINT window_dpi(HWND window);
// GetSystemMetrics as at `dpi`.
int system_metric_for_dpi(int index, UINT dpi);
// The message font (the one dialogs and controls use) at `dpi`; false when it cannot be read.
bool message_font_for_dpi(LOGFONTW& font, UINT dpi);
// AdjustWindowRectEx as at `dpi`: the window size for a client area of `rect`.
void adjust_window_rect_for_dpi(RECT& rect, DWORD style, bool menu, DWORD ex_style, UINT dpi);

}  // namespace mirvane::win32
