#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xkb_keyboard.h"
#include "platform/x11_rules/wayland_front.h"

namespace mirvane::x11 {

// The window in front and the keyboard layout on X11. The window is the root's
// _NET_ACTIVE_WINDOW, else the input focus walked up to its top-level window; in a Wayland
// session no active window means a native Wayland window is in front: then there is none, and
// it refuses synthesized input (logged once, x11_rules::WaylandFront). Its title the
// UTF-8 _NET_WM_NAME, else WM_NAME. A window's "thread" is its process id, from _NET_WM_PID,
// else from the X-Resource extension (Tk sets no _NET_WM_PID); 0 when neither tells.
//
// X11 has one layout for the whole keyboard: every window's layout is the current XKB group,
// reported as x11_rules::layout_handle(group, language): the language of the group's layout
// (Hebrew 0x40d for "il") in the low 16 bits, for the layout-id table, and layout_letters()
// gives the characters of its letter keys. Any thread (one lock). Throws PlatformError.
class X11Desktop final : public Desktop {
 public:
  X11Desktop();
  ~X11Desktop() override;

  WindowHandle foreground_window() override;
  std::string window_title(WindowHandle window) override;
  ThreadId window_thread(WindowHandle window) override;
  std::uintptr_t keyboard_layout(ThreadId thread) override;
  std::u32string layout_letters(std::uintptr_t layout_handle) override;
  bool belongs_to_this_process(WindowHandle window) override;
  InputRefusal input_refusal(WindowHandle window) override;

 private:
  XcbConnection& connection();
  XkbKeyboard& keyboard();
  xcb_window_t top_level(xcb_window_t window);
  std::uint32_t window_pid(xcb_window_t window);

  std::mutex lock_;  // guards everything below
  std::unique_ptr<XcbConnection> connection_;
  std::unique_ptr<XkbKeyboard> keyboard_;
  x11_rules::WaylandFront wayland_front_;
  bool native_front_ = false;  // the last reading found a native Wayland window in front
};

}  // namespace mirvane::x11
