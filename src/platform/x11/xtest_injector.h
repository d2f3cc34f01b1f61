#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/clock.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xkb_keyboard.h"
#include "platform/x11_rules/keycode_pool.h"

namespace mirvane::x11 {

// Keys and text sent through XTEST, as the application in front gets them. A keysym found in
// the current group is sent by its keycode (with Shift around it for the second level); any
// other character goes through a spare keycode of the pool, bound with ChangeKeyboardMapping and
// kept bound until the injector ends (see x11_rules::SpareKeycodePool). Keys arrive from the
// server's XTEST keyboard, which the keyboard hook knows for ours.
//
// Any thread; one lock serialises the sends. Connected at first use. Throws PlatformError when
// a key cannot be sent (no XTEST, no keycode and no spare one).
class XTestInjector {
 public:
  explicit XTestInjector(Clock& clock);
  ~XTestInjector();
  XTestInjector(const XTestInjector&) = delete;
  XTestInjector& operator=(const XTestInjector&) = delete;

  // One key word ("left", "enter", "alt_l") or one character, pressed and released.
  void tap(std::string_view name);
  void type_text(std::u32string_view text);
  // A key word or character pressed or released alone (the line macros' keys and holds).
  void press(std::string_view name, bool down);

 private:
  struct Key {
    xcb_keycode_t keycode = 0;
    bool shift = false;
  };
  void connect();
  void keep_keymap_current();
  x11_rules::Keysym keysym_of(std::string_view name);
  // The key that types `keysym` now, binding a spare keycode where needed.
  Key key_for(x11_rules::Keysym keysym);
  std::optional<Key> find_in_group(x11_rules::Keysym keysym, unsigned group);
  void send(xcb_keycode_t keycode, bool down);
  void tap_key(const Key& key);
  void bind(xcb_keycode_t keycode, x11_rules::Keysym keysym);
  void unbind_all() noexcept;

  Clock& clock_;
  std::mutex lock_;  // guards everything below
  std::unique_ptr<XcbConnection> connection_;
  std::unique_ptr<XkbKeyboard> keyboard_;
  std::unique_ptr<x11_rules::SpareKeycodePool> pool_;
  std::vector<bool> spare_;  // by keycode: the pool's, never found by lookup
  std::uint8_t keysyms_per_keycode_ = 0;
  bool keymap_changed_ = false;
  xcb_keycode_t shift_keycode_ = 0;
  std::unordered_map<x11_rules::Keysym, Key> found_;  // for the group in found_group_
  unsigned found_group_ = ~0u;
};

}  // namespace mirvane::x11
