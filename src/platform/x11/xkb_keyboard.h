#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/xcb_connection.h"
#include "platform/x11_rules/key_names.h"
#include "platform/x11_rules/keyboard_layouts.h"

namespace mirvane::x11 {

// The core keyboard's XKB keymap as libxkbcommon reads it from the server, and its state. One
// thread at a time (each user keeps its own). Throws PlatformError when the server has no XKB.
class XkbKeyboard {
 public:
  explicit XkbKeyboard(XcbConnection& connection);
  ~XkbKeyboard();
  XkbKeyboard(const XkbKeyboard&) = delete;
  XkbKeyboard& operator=(const XkbKeyboard&) = delete;

  // Reads the keymap again (after setxkbmap, a new keyboard).
  void reload();
  // Selects the XKB events that tell the keymap changed (NewKeyboardNotify, MapNotify); is_xkb_event
  // and handle_event then keep the keymap current.
  void watch_keymap();
  bool is_xkb_event(const xcb_generic_event_t& event) const;
  void handle_event(const xcb_generic_event_t& event);

  // The effective group now, and the modifiers (X modifier mask) and group as the server keeps them.
  struct State {
    std::uint8_t base_mods = 0, latched_mods = 0, locked_mods = 0;
    std::int16_t base_group = 0, latched_group = 0;
    std::uint8_t locked_group = 0, group = 0, mods = 0;
  };
  State query_state();

  // The keysym and character a keycode gives in `state` (as KeyEvent names it).
  std::string key_name(xcb_keycode_t keycode, const State& state);
  // Unshifted keysym of a keycode in group 0 (hotkeys name keys so).
  x11_rules::Keysym base_keysym(xcb_keycode_t keycode);
  // The keysym at `level` of `group`, 0 for none.
  x11_rules::Keysym keysym_at(xcb_keycode_t keycode, unsigned group, unsigned level);

  unsigned group_count() const;
  // The groups' layouts, from the root window's _XKB_RULES_NAMES (else the keymap's names).
  std::vector<x11_rules::XkbLayout> layouts();
  // The characters the letter keys give unshifted in `group`.
  std::u32string letters(unsigned group);

  xcb_keycode_t min_keycode() const { return min_keycode_; }
  xcb_keycode_t max_keycode() const { return max_keycode_; }
  std::int32_t device() const { return device_; }

 private:
  XcbConnection& connection_;
  std::uint8_t event_base_ = 0;
  std::int32_t device_ = -1;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  xcb_keycode_t min_keycode_ = 8, max_keycode_ = 255;
};

}  // namespace mirvane::x11
