/*
 * Reports mouse button presses and releases, with the pointer's position, from a thread that runs
 * until stop() or a broken connection. start() selects the events on the caller's thread and then
 * shares the connection with the listener thread, which calls the handler directly.
 */
#include "platform/x11/x11_mouse_listener.h"

#include <poll.h>
#include <xcb/xinput.h>

#include "base/logging.h"
#include "platform/x11/xcb_connection.h"

namespace mirvane::x11 {

X11MouseListener::~X11MouseListener() { stop(); }

void X11MouseListener::start(ClickHandler handler) {
  // Assigning to a std::thread that is still joinable ends the process, so an earlier listener is
  // joined first.
  stop();
  stop_ = false;
  auto connection = std::make_shared<XcbConnection>();
  xcb_connection_t* c = connection->get();
  // XInput2 wants the client to announce its version before it uses other requests.
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  // The mask words must follow the head directly in memory; the 1 in the head counts the single
  // 32-bit word.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  xcb_input_xi_select_events(c, connection->root(), 1, &select.head);
  connection->flush();
  const std::uint8_t opcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
  thread_ = std::thread([this, connection, opcode, handler = std::move(handler)] {
    xcb_connection_t* c = connection->get();
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!stop_.load() && !connection->failed()) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> owned(event);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
        const auto& ge = *reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge.extension != opcode ||
            (ge.event_type != XCB_INPUT_RAW_BUTTON_PRESS && ge.event_type != XCB_INPUT_RAW_BUTTON_RELEASE))
          continue;
        const auto& raw = *reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (raw.detail >= 4 && raw.detail <= 7) continue;
        // The position is asked for separately; without a reply the click is reported at 0, 0.
        int x = 0, y = 0;
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, connection->root()), nullptr));
        if (pointer) {
          x = pointer->root_x;
          y = pointer->root_y;
        }
        try {
          handler(x, y, static_cast<int>(raw.detail), ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        } catch (...) {
          log_warning("Mouse listener: a click handler failed");
        }
      }
      // Sleeps only once the queued events are drained. The 50 ms limit lets an idle thread notice
      // stop_.
      poll(&fd, 1, 50);
    }
  });
}

void X11MouseListener::stop() {
  stop_ = true;
  // A handler may call stop() on the listener thread, which cannot join itself; then only the flag
  // is set.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace mirvane::x11
