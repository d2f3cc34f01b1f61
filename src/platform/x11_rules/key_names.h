#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::x11_rules {

// Keysyms as X11 defines them (a 29-bit space: Latin-1 as its own code points, other
// characters as 0x01000000 plus the code point, function keys in 0xff00..0xffff).
using Keysym = std::uint32_t;

// The lower-case key word of a keysym ("enter", "left", "f5", "shift"), as KeyEvent names it;
// empty for a keysym that types a character. Keypad twins give their main key's word; AltGr
// (ISO_Level3_Shift) is "alt gr", not Ctrl+Alt as on Windows.
std::string_view key_word(Keysym keysym) noexcept;
// The keysym a key word is sent or intercepted as (the left one of a modifier pair); 0 for any
// other name.
Keysym word_keysym(std::string_view word) noexcept;
// The keysym that types one character: Latin-1 keysyms for printable Latin-1, the Unicode
// keysym range for the rest. 0 for controls and surrogates.
Keysym character_keysym(char32_t c) noexcept;

// The KeyEvent name of a key-down: its key word; else the character the key produced (UTF-8,
// `produced` as the keyboard state gave it, 0 for none); else "keysym_" and the keysym in
// lower-case hex, for a key that types nothing (dead keys, unknown function keys). The lam-alef
// keys of Arabic layouts carry the ligature (U+FEFB and its hamza and madda twins) and give
// the two letters applications store from them ("لا"), the name Windows gives that key.
std::string key_event_name(Keysym keysym, char32_t produced);

// Modifier kinds, as hotkeys and key events count them.
using ModifierKinds = std::uint8_t;
inline constexpr ModifierKinds kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8;
// The kind of a modifier keysym (both Shifts give kShift, Meta counts as Alt); 0 otherwise.
ModifierKinds modifier_kind(Keysym keysym) noexcept;

// A hotkey such as "ctrl+shift+alt" or "ctrl+a": modifier kinds and at most one other key.
struct Hotkey {
  ModifierKinds modifiers = 0;
  Keysym key = 0;  // lower-case for a letter; 0: modifiers only
};
std::optional<Hotkey> parse_hotkey(std::string_view combo);
// Whether the key-down of `keysym` (its unshifted, first-group keysym) with `held` the
// modifier kinds down after it completes the hotkey: all of its keys are down and no other
// modifier is. An auto-repeat never completes one.
bool completes_hotkey(const Hotkey& hotkey, Keysym keysym, ModifierKinds held, bool repeat) noexcept;

}  // namespace mirvane::x11_rules
