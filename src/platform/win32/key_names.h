#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_event.h"

namespace mirvane::win32 {

// Modifier keys held (left and right apart) and the Caps Lock toggle, as the keyboard hook
// tracks them from the events it sees.
using Modifiers = std::uint16_t;
inline constexpr Modifiers kLeftShift = 1 << 0, kRightShift = 1 << 1, kLeftCtrl = 1 << 2, kRightCtrl = 1 << 3,
                           kLeftAlt = 1 << 4, kRightAlt = 1 << 5, kLeftWin = 1 << 6, kRightWin = 1 << 7,
                           kCapsLockOn = 1 << 8;
inline constexpr Modifiers kShiftHeld = kLeftShift | kRightShift, kCtrlHeld = kLeftCtrl | kRightCtrl,
                           kAltHeld = kLeftAlt | kRightAlt, kWinHeld = kLeftWin | kRightWin,
                           kAnyModifierHeld = kShiftHeld | kCtrlHeld | kAltHeld | kWinHeld;

// The modifier bit of a virtual key (generic VK_SHIFT counts as the left one); 0 for any other key.
Modifiers modifier_bit(std::uint32_t vk) noexcept;
// The state after a key-down or key-up (a Caps Lock press flips the toggle).
Modifiers apply_key(Modifiers state, std::uint32_t vk, bool down, bool repeat) noexcept;

// The lower-case key word of a virtual key ("enter", "left", "f5", "shift"); empty for a key that
// types a character.
std::string_view key_word(std::uint32_t vk) noexcept;
// The virtual key of a key word; modifiers give their generic keys, "alt_l" the left Alt. 0 for
// any other name.
std::uint32_t word_key(std::string_view name) noexcept;
// word_key, or the key of one ASCII letter or digit ("a" gives 'A'), as hotkeys name them.
std::uint32_t virtual_key_for(std::string_view name) noexcept;
// The platform-neutral key of a virtual key (the generic and left/right modifiers alike); Other
// for a key it has no name for.
Key neutral_key(std::uint32_t vk) noexcept;
// The KeyModifier bits of the modifiers held. `altgr_ctrl`: the left Ctrl held is the one the
// system made for AltGr, so with the right Alt it is AltGr, and neither Ctrl nor Alt.
std::uint8_t neutral_modifiers(Modifiers held, bool altgr_ctrl) noexcept;

// Keys that need KEYEVENTF_EXTENDEDKEY to be told apart from their numeric-keypad twins.
bool is_extended_key(std::uint32_t vk) noexcept;

struct KeyStroke {
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;  // for VK_PACKET: the UTF-16 unit
  Modifiers modifiers = 0;
};

// The KeyEvent name of a key-down under the keyboard layout `layout` (an HKL): the key word for
// keys that have one; otherwise the character(s) the key types, taken without Ctrl when Ctrl is
// held (Ctrl+A gives "a"; Ctrl with Alt, that is AltGr, is tried first as it stands); a VK_PACKET
// key's unit; "vk_" and two hex digits for a key that types nothing (dead keys included). The
// layout's keyboard state is left untouched, so dead keys keep working in the application.
std::string key_name(const KeyStroke& key, std::uintptr_t layout);

// A hotkey such as "ctrl+shift+alt" or "ctrl+a": the modifier kinds held (kShiftHeld, ...) and at
// most one other key.
struct Hotkey {
  Modifiers modifiers = 0;
  std::uint32_t vk = 0;  // 0: the combination is modifiers only
};
std::optional<Hotkey> parse_hotkey(std::string_view combo);
// Whether the key-down of `vk` (with `held` the modifiers after it) completes the hotkey: all of
// its keys are down and no other modifier is. An auto-repeat never completes one, so holding
// the keys does not fire it again and again.
bool completes_hotkey(const Hotkey& hotkey, std::uint32_t vk, Modifiers held, bool repeat) noexcept;

}  // namespace mirvane::win32
