#include "platform/x11/x11_desktop.h"

#include <unistd.h>
#include <xcb/res.h>

#include <cstdlib>

#include "base/logging.h"
#include "base/platform_error.h"

namespace mirvane::x11 {
namespace {

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

X11Desktop::X11Desktop() : wayland_front_(x11_rules::is_wayland_session(std::getenv("WAYLAND_DISPLAY"))) {}
X11Desktop::~X11Desktop() = default;

// Connected at first use, so that building the services touches no server.
XcbConnection& X11Desktop::connection() {
  if (!connection_ || connection_->failed()) {
    keyboard_.reset();
    connection_ = std::make_unique<XcbConnection>();
  }
  return *connection_;
}

XkbKeyboard& X11Desktop::keyboard() {
  XcbConnection& c = connection();
  if (!keyboard_) keyboard_ = std::make_unique<XkbKeyboard>(c);
  return *keyboard_;
}

xcb_window_t X11Desktop::top_level(xcb_window_t window) {
  XcbConnection& c = connection();
  while (window != XCB_NONE && window != c.root()) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), window), nullptr));
    if (!tree) return XCB_NONE;
    if (tree->parent == c.root() || tree->parent == XCB_NONE) return window;
    // A reparenting window manager's frame holds the client: the client is the one with a name.
    if (c.property(window, c.atom("WM_STATE"))) return window;
    window = tree->parent;
  }
  return XCB_NONE;
}

Desktop::WindowHandle X11Desktop::foreground_window() {
  std::lock_guard guard(lock_);
  XcbConnection& c = connection();
  const auto active = c.property_u32(c.root(), c.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  const x11_rules::WaylandFront::Reading wayland = wayland_front_.read(active ? *active : 0);
  native_front_ = wayland.idle;
  if (wayland.notice)
    log_info("A Wayland window is in front: Mirvane reaches X11 windows (XWayland) only, so it idles until one is in front");
  if (wayland.idle) return 0;
  if (active && *active) return *active;
  XcbReply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
  if (!focus) throw PlatformError("Cannot read the X input focus");
  if (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
  return top_level(focus->focus);
}

InputRefusal X11Desktop::input_refusal(WindowHandle window) {
  std::lock_guard guard(lock_);
  return window == 0 && native_front_ ? InputRefusal::not_on_display : InputRefusal::none;
}

std::string X11Desktop::window_title(WindowHandle window) {
  if (window == 0) return {};
  std::lock_guard guard(lock_);
  XcbConnection& c = connection();
  const auto w = static_cast<xcb_window_t>(window);
  if (const auto name = c.property(w, c.atom("_NET_WM_NAME")); name && name->type == c.atom("UTF8_STRING"))
    return name->bytes;
  if (const auto name = c.property(w, XCB_ATOM_WM_NAME)) {
    if (name->type == c.atom("UTF8_STRING")) return name->bytes;
    // STRING is Latin-1; COMPOUND_TEXT is read for its ASCII part only.
    return latin1_to_utf8(name->bytes);
  }
  return {};
}

std::uint32_t X11Desktop::window_pid(xcb_window_t window) {
  XcbConnection& c = connection();
  if (const auto pid = c.property_u32(window, c.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL)) return *pid;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  XcbReply<xcb_res_query_client_ids_reply_t> ids(
      xcb_res_query_client_ids_reply(c.get(), xcb_res_query_client_ids(c.get(), 1, &spec), nullptr));
  if (!ids) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
      return *xcb_res_client_id_value_value(it.data);
  }
  return 0;
}

Desktop::ThreadId X11Desktop::window_thread(WindowHandle window) {
  if (window == 0) return 0;
  std::lock_guard guard(lock_);
  return window_pid(static_cast<xcb_window_t>(window));
}

std::uintptr_t X11Desktop::keyboard_layout(ThreadId) {
  std::lock_guard guard(lock_);
  XkbKeyboard& k = keyboard();
  const unsigned group = k.query_state().group;
  const auto layouts = k.layouts();
  const std::uint16_t language = group < layouts.size() ? x11_rules::layout_language(layouts[group]) : 0;
  return x11_rules::layout_handle(group, language);
}

std::u32string X11Desktop::layout_letters(std::uintptr_t layout_handle) {
  const auto group = x11_rules::handle_group(layout_handle);
  if (!group) return {};
  std::lock_guard guard(lock_);
  XkbKeyboard& k = keyboard();
  // The keymap may have changed since the handle was read (setxkbmap): read it afresh.
  k.reload();
  return k.letters(*group);
}

bool X11Desktop::belongs_to_this_process(WindowHandle window) {
  if (window == 0) return false;
  std::lock_guard guard(lock_);
  return window_pid(static_cast<xcb_window_t>(window)) == static_cast<std::uint32_t>(getpid());
}

}  // namespace mirvane::x11
