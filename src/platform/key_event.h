#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace mirvane {

// A key by what it is on the keyboard, whatever the layout: letters by their Latin name, digits,
// and the keys that have a word. Every other key is Other (its scan code tells it apart).
enum class Key : std::uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Enter, Space, Backspace, Delete, Tab, Escape, Insert,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Shift, Ctrl, Alt, Win, CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  Other,
};

// The lower-case word of a key that has one ("enter", "page up", "f5", "ctrl"); empty for None,
// letters, digits and Other.
std::string_view key_word(Key key) noexcept;
// The key of a word (modifiers by any of their names: "alt_l", "ctrl_r", "alt_gr"), or of one
// ASCII letter or digit ("a", "7"); None for anything else.
Key key_for_name(std::string_view name) noexcept;

// The modifiers held while a key went down. AltGr is its own bit: the left Ctrl the system makes
// with it is not the user's Ctrl.
enum KeyModifier : std::uint8_t {
  kModShift = 1 << 0,
  kModCtrl = 1 << 1,
  kModAlt = 1 << 2,
  kModAltGr = 1 << 3,
  kModWin = 1 << 4,
  kModCapsLock = 1 << 5,  // the toggle is on
};

// Who produced the key.
enum class KeyOrigin : std::uint8_t {
  Physical,      // a keyboard device
  OtherProgram,  // injected by another program (on-screen keyboards, input methods, automation)
  Replayed,      // a user key held by type-ahead and sent again
  Macro,         // the engine's own macro keys, reported so that skip windows count them
};

// One key-down as the key input reports it.
struct KeyEvent {
  Key key = Key::None;
  std::uint16_t scan = 0;
  // What the key types under the current layout, taken without Ctrl when Ctrl is held (Ctrl+A
  // gives "a"): one character, the two of a key that types two (the lam-alef key), none for a key
  // with a word or a key that types nothing (dead keys). `count` 3 stands for three or more.
  std::array<char32_t, 2> chars{};
  std::uint8_t count = 0;
  std::uint8_t modifiers = 0;  // KeyModifier bits
  KeyOrigin origin = KeyOrigin::Physical;
  Clock::Millis time{0};

  bool ctrl() const { return (modifiers & kModCtrl) != 0; }
  // The characters (at most the first two).
  std::u32string_view text() const { return {chars.data(), count > 2 ? 2u : count}; }
};

// The key's characters, or at most three for a longer text (the rest is not kept).
void set_key_text(KeyEvent& event, std::u32string_view text) noexcept;

// The event of a key named as the simulated desktop and the tests name keys: a key word
// ("enter", "f5", "ctrl"), or the UTF-8 characters it types ("ש", "لا", "a"; a Latin letter or
// digit names its key too).
KeyEvent key_event_for(std::string_view name, std::uint8_t modifiers = 0,
                       KeyOrigin origin = KeyOrigin::Physical);

// The key as a name: its word, else its characters (UTF-8), else "scan_" and the scan code.
std::string key_event_name(const KeyEvent& event);

}  // namespace mirvane
