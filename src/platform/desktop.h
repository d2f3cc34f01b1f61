#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirvane {

// Why the system drops the keys the program synthesizes for a window.
enum class InputRefusal {
  none,
  higher_rights,  // the window's program runs with more rights than this one (as administrator)
  unqueried,      // the window's program cannot even be queried (another user's, or elevated)
  not_on_display,  // a window of another display server in front (native Wayland); the desktop tells it
};

// The window in front and its keyboard layout, as the operating system reports them.
// Failures throw PlatformError.
class Desktop {
 public:
  using WindowHandle = std::uintptr_t;  // 0: no window
  using ThreadId = std::uint32_t;

  virtual ~Desktop() = default;
  virtual WindowHandle foreground_window() = 0;
  // The window's title as UTF-8; empty for no window or a window without a title.
  virtual std::string window_title(WindowHandle window) = 0;
  // The thread that created the window; 0 for no window.
  virtual ThreadId window_thread(WindowHandle window) = 0;
  // That thread's active keyboard layout handle (thread 0: the calling thread's own).
  virtual std::uintptr_t keyboard_layout(ThreadId thread) = 0;
  // Whether, and why, the system drops the keys the program synthesizes for the window (on
  // Windows, a window of an elevated program while the program is not). None where it cannot tell.
  virtual InputRefusal input_refusal(WindowHandle window) { return InputRefusal::none; }
  bool refuses_synthesized_input(WindowHandle window) { return input_refusal(window) != InputRefusal::none; }
  // The characters the layout's letter keys give, unshifted, in key order; empty where it cannot
  // tell. The layout is right-to-left when these are (the layout-id table is the fallback).
  virtual std::u32string layout_letters(std::uintptr_t layout_handle) { return {}; }
  // Whether the window is one of this program's own (its main window, a dialog). False for no
  // window and where it cannot tell.
  virtual bool belongs_to_this_process(WindowHandle window) { return false; }
};

// The layout the user types with in the window in front: that of the thread that reads its keys
// (window_thread). The verdict on the window and the naming of keys both ask here, so that a key
// is never named with another layout than the one the window was judged by. nullopt with no
// window in front (a switch under way, the secure desktop), where thread 0 would be our own.
inline std::optional<std::uintptr_t> layout_in_front(Desktop& desktop) {
  const Desktop::WindowHandle window = desktop.foreground_window();
  if (window == 0) return std::nullopt;
  return desktop.keyboard_layout(desktop.window_thread(window));
}

}  // namespace mirvane
