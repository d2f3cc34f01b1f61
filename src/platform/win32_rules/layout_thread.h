#pragma once

#include <cstdint>

namespace mirvane::win32_rules {

// The thread whose keyboard layout is the one the user types with in the window in front. In
// UWP and WinUI apps, and in those that host their content in another window (WebView2,
// Electron), the focused window belongs to another thread than the window in front; the
// focused window's thread is the one that reads the keys. Thread ids as Windows gives them, 0
// where none is known.
constexpr std::uint32_t layout_thread(std::uint32_t front_window_thread, std::uint32_t focus_window_thread) {
  return focus_window_thread != 0 ? focus_window_thread : front_window_thread;
}

}  // namespace mirvane::win32_rules
