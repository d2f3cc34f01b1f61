// mirvane-x11-user: the user's side of the X11 stage. Keys go through XTEST as device events of
// the server's physical keyboard ("Xvfb keyboard"), so that a keyboard hook sees them as a
// keyboard's own keys, not as XTEST's.
//
//   mirvane-x11-user type [--every MS] TEXT   characters of the current group; {word} a key word
//   mirvane-x11-user group N                  locks XKB group N (0 first)
//   mirvane-x11-user hold WORD / release WORD a key down or up
//   mirvane-x11-user grabbed                  exit 0 when the keyboard is grabbed (floating)
//   mirvane-x11-user front                    prints the title of the window in front
//   mirvane-x11-user selection TARGET         prints CLIPBOARD converted to TARGET (TARGETS: the
//                                             names, one a line)
//   mirvane-x11-user click X Y                the pointer moved to (X, Y) and button 1 clicked
//   mirvane-x11-user mods                     prints the X modifier mask now held
//   mirvane-x11-user wm                       exit 0 when a window manager runs
//   mirvane-x11-user activate TITLE           asks the window manager to bring TITLE to the front
//   mirvane-x11-user windows                  prints the window manager's windows, "ID TITLE" a line
//   mirvane-x11-user saver on|off             the screen saver activated or reset
//   mirvane-x11-user layout                   prints the desktop's layout handle and its letters
//   mirvane-x11-user inject TEXT              TEXT typed as the program types it (XTEST keyboard)
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xtest_injector.h"
#include "base/system_clock.h"
#include "platform/x11/xkb_keyboard.h"
#include "platform/x11_rules/key_names.h"
#include "text/utf.h"

namespace {

using namespace mirvane;
using namespace mirvane::x11;

struct Device {
  xcb_input_device_id_t id = 0;
  bool floating = false;
};

Device physical_keyboard(XcbConnection& c) {
  XcbReply<xcb_input_xi_query_device_reply_t> reply(
      xcb_input_xi_query_device_reply(c.get(), xcb_input_xi_query_device(c.get(), XCB_INPUT_DEVICE_ALL), nullptr));
  for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
    const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
    if (name == "Xvfb keyboard")
      return {it.data->deviceid, it.data->type == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE};
  }
  std::fprintf(stderr, "mirvane-x11-user: no \"Xvfb keyboard\"\n");
  std::exit(2);
}

struct Sender {
  XcbConnection c;
  XkbKeyboard keyboard{c};
  std::optional<Device> keyboard_device;  // looked up at first use: XWayland has no "Xvfb keyboard"
  std::uint8_t first_event = xcb_get_extension_data(c.get(), &xcb_input_id)->first_event;

  const Device& device() {
    if (!keyboard_device) keyboard_device = physical_keyboard(c);
    return *keyboard_device;
  }

  void key(xcb_keycode_t keycode, bool down) {
    xcb_test_fake_input(c.get(), static_cast<std::uint8_t>(first_event + (down ? 1 : 2)), keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, device().id);
    c.flush();
  }

  // The keycode and level of a keysym in the current group.
  bool find(x11_rules::Keysym keysym, xcb_keycode_t& keycode, bool& shift) {
    const unsigned group = keyboard.query_state().group;
    for (unsigned g : {group, 0u})
      for (unsigned level = 0; level < 2; ++level)
        for (unsigned kc = keyboard.min_keycode(); kc <= keyboard.max_keycode(); ++kc)
          if (const x11_rules::Keysym k = keyboard.keysym_at(static_cast<xcb_keycode_t>(kc), g, level);
              k == keysym || x11_rules::character_keysym(xkb_keysym_to_utf32(k)) == keysym) {
            keycode = static_cast<xcb_keycode_t>(kc);
            shift = level == 1;
            return true;
          }
    return false;
  }

  void tap(x11_rules::Keysym keysym) {
    xcb_keycode_t keycode = 0, shift_keycode = 0;
    bool shift = false, unused = false;
    if (!find(keysym, keycode, shift)) {
      std::fprintf(stderr, "mirvane-x11-user: keysym 0x%x is not on the keyboard\n", keysym);
      std::exit(2);
    }
    if (shift) find(0xffe1, shift_keycode, unused);
    if (shift) key(shift_keycode, true);
    key(keycode, true);
    key(keycode, false);
    if (shift) key(shift_keycode, false);
  }
};

x11_rules::Keysym word_or_die(std::string_view word) {
  const x11_rules::Keysym k = x11_rules::word_keysym(word);
  if (k == 0) {
    std::fprintf(stderr, "mirvane-x11-user: unknown key word %.*s\n", static_cast<int>(word.size()), word.data());
    std::exit(2);
  }
  return k;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  Sender sender;
  if (command == "grabbed") return sender.device().floating ? 0 : 1;
  if (command == "front") {
    X11Desktop desktop;
    std::printf("%s\n", desktop.window_title(desktop.foreground_window()).c_str());
    return 0;
  }
  if (command == "inject" && argc == 3) {
    SystemClock clock;
    XTestInjector injector(clock);
    injector.type_text(utf8_to_u32(argv[2]));
    // The spare keycodes stay bound a moment, so that the application reads them before they go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
  }
  if (command == "saver" && argc == 3) {
    xcb_force_screen_saver(sender.c.get(),
                           std::string_view(argv[2]) == "on" ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
    XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(sender.c.get(), xcb_get_input_focus(sender.c.get()), nullptr));
    return 0;
  }
  if (command == "layout") {
    X11Desktop desktop;
    const std::uintptr_t handle = desktop.keyboard_layout(0);
    std::printf("0x%lx %s\n", static_cast<unsigned long>(handle), u32_to_utf8(desktop.layout_letters(handle)).c_str());
    return 0;
  }
  if (command == "windows") {
    XcbConnection& c = sender.c;
    X11Desktop desktop;
    const auto clients = c.property(c.root(), c.atom("_NET_CLIENT_LIST"));
    for (std::size_t i = 0; clients && i + 4 <= clients->bytes.size(); i += 4) {
      xcb_window_t window = 0;
      std::memcpy(&window, clients->bytes.data() + i, 4);
      std::printf("0x%x %s\n", window, desktop.window_title(window).c_str());
    }
    return 0;
  }
  if (command == "activate" && argc == 3) {
    XcbConnection& c = sender.c;
    X11Desktop desktop;
    const auto clients = c.property(c.root(), c.atom("_NET_CLIENT_LIST"));
    if (!clients) return 1;
    for (std::size_t i = 0; i + 4 <= clients->bytes.size(); i += 4) {
      xcb_window_t window = 0;
      std::memcpy(&window, clients->bytes.data() + i, 4);
      if (desktop.window_title(window) != argv[2]) continue;
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = c.atom("_NET_ACTIVE_WINDOW");
      message.data.data32[0] = 2;  // from a pager: no focus-stealing rules apply
      message.data.data32[1] = XCB_CURRENT_TIME;
      xcb_send_event(c.get(), 0, c.root(),
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
      c.sync();
      return 0;
    }
    return 1;
  }
  if (command == "selection" && argc == 3) {
    XcbConnection& c = sender.c;
    const xcb_window_t window = c.create_helper_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_atom_t target = c.atom(argv[2]), property = c.atom("MIRVANE_TEST_SELECTION");
    xcb_convert_selection(c.get(), window, c.atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    c.flush();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(c.get()));
      if (!event) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE) return 1;
      const auto value = c.property(window, property, true);
      if (!value) return 1;
      if (value->type != XCB_ATOM_ATOM) {
        std::fwrite(value->bytes.data(), 1, value->bytes.size(), stdout);
        return 0;
      }
      for (std::size_t i = 0; i + 4 <= value->bytes.size(); i += 4) {
        xcb_atom_t atom = 0;
        std::memcpy(&atom, value->bytes.data() + i, 4);
        XcbReply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(c.get(), xcb_get_atom_name(c.get(), atom), nullptr));
        if (name)
          std::printf("%.*s\n", xcb_get_atom_name_name_length(name.get()), xcb_get_atom_name_name(name.get()));
      }
      return 0;
    }
    return 1;
  }
  if (command == "click" && argc == 4) {
    xcb_connection_t* c = sender.c.get();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, sender.c.root(),
                        static_cast<std::int16_t>(std::atoi(argv[2])), static_cast<std::int16_t>(std::atoi(argv[3])),
                        XCB_NONE);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    sender.c.sync();
    return 0;
  }
  if (command == "mods") {
    std::printf("0x%x\n", sender.keyboard.query_state().mods);
    return 0;
  }
  if (command == "wm")
    return sender.c.property(sender.c.root(), sender.c.atom("_NET_SUPPORTING_WM_CHECK")) ? 0 : 1;
  if (command == "group" && argc == 3) {
    xcb_xkb_latch_lock_state(sender.c.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                             static_cast<std::uint8_t>(std::atoi(argv[2])), 0, 0, 0);
    sender.c.flush();
    XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(sender.c.get(), xcb_get_input_focus(sender.c.get()), nullptr));
    return 0;
  }
  if ((command == "hold" || command == "release") && argc == 3) {
    xcb_keycode_t keycode = 0;
    bool shift = false;
    if (!sender.find(word_or_die(argv[2]), keycode, shift)) return 2;
    sender.key(keycode, command == "hold");
    sender.c.sync();
    return 0;
  }
  if (command == "type") {
    int every = 0, i = 2;
    if (argc > 3 && std::string_view(argv[2]) == "--every") {
      every = std::atoi(argv[3]);
      i = 4;
    }
    if (i >= argc) return 2;
    const std::u32string text = utf8_to_u32(argv[i]);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == U'{') {
        const auto end = text.find(U'}', at);
        if (end == std::u32string::npos) return 2;
        sender.tap(word_or_die(u32_to_utf8(text.substr(at + 1, end - at - 1))));
        at = end;
      } else {
        sender.tap(x11_rules::character_keysym(text[at]));
      }
      if (every > 0) std::this_thread::sleep_for(std::chrono::milliseconds(every));
    }
    XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(sender.c.get(), xcb_get_input_focus(sender.c.get()), nullptr));
    return 0;
  }
  return 2;
}
