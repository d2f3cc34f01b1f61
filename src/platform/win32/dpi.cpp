/*
 * Answers questions about DPI, system metrics, the message font and window frames through the
 * user32 calls that take a DPI or a window, and falls back to the system-wide calls where those
 * are absent. Each public function looks its call up once and keeps the pointer, null included, in
 * a function static.
 */
#include "platform/win32/dpi.h"

namespace mirvane::win32 {
namespace {

// The per-monitor calls came with Windows 10 1607; looked up so that earlier systems start.
template <typename F>
F user32_function(const char* name) {
  static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT window_dpi(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn get_dpi = user32_function<Fn>("GetDpiForWindow");
  // A null window or a zero answer falls through to the system DPI, so the result is never 0.
  if (get_dpi && window)
    if (const UINT dpi = get_dpi(window)) return dpi;
  return system_dpi();
}

int system_metric_for_dpi(int index, UINT dpi) {
  using Fn = int(WINAPI*)(int, UINT);
  static const Fn metric = user32_function<Fn>("GetSystemMetricsForDpi");
  if (metric) return metric(index, dpi);
  // MulDiv rounds to nearest: a metric of 17 at system DPI 96, asked for at 144, gives 25.5 and so
  // 26.
  return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(system_dpi()));
}

bool message_font_for_dpi(LOGFONTW& font, UINT dpi) {
  using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const Fn for_dpi = user32_function<Fn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (for_dpi && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  font = metrics.lfMessageFont;
  // The sign of lfHeight survives the scaling: -12 at 96 becomes -18 at 144.
  font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi()));
  return true;
}

void adjust_window_rect_for_dpi(RECT& rect, DWORD style, bool menu, DWORD ex_style, UINT dpi) {
  using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const Fn for_dpi = user32_function<Fn>("AdjustWindowRectExForDpi");
  if (!for_dpi || !for_dpi(&rect, style, menu, ex_style, dpi)) AdjustWindowRectEx(&rect, style, menu, ex_style);
}

}  // namespace mirvane::win32
