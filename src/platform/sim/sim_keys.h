#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mirvane {

// Key names on the simulated desktop, as the keyboard hook reports them: a character (UTF-8,
// one or two code points, e.g. "ש" or the lam-alef key "لا") or a lower-case key word
// ("enter", "left", "f5", "ctrl", ...). A name of two or more ASCII letters, digits or
// underscores is a key word; anything else names the characters it types.

// The modifiers held while a key goes down.
struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  bool none() const { return !ctrl && !shift && !alt; }
  bool operator==(const Modifiers&) const = default;
};

bool is_key_word(std::string_view name);

// The KeyModifier bits of the held modifiers.
std::uint8_t modifier_bits(const Modifiers& mods);

// "ctrl", "shift" or "alt" for a modifier key, left and right variants included ("alt_l",
// "ctrl_r", "alt_gr", "control"); nullopt for every other key.
std::optional<std::string> modifier_name(std::string_view name);

// Adds (down) or removes one modifier, by any of its names; false when `name` is no modifier.
bool set_modifier(Modifiers& mods, std::string_view name, bool down);

// Splits "ctrl+shift+left" into its held modifiers and its last key ("left"). A lone "+" is
// the plus key. Throws std::invalid_argument for an empty part or a non-modifier before the
// last "+".
std::pair<Modifiers, std::string> parse_combo(std::string_view combo);

// The key as the trace writes it: held modifiers first, in the order ctrl, shift, alt
// ("ctrl+shift+left", "alt+e"); a modifier key does not repeat itself ("ctrl+shift" for Shift
// pressed while Ctrl is held).
std::string combo_text(const Modifiers& mods, std::string_view key);

// The key a user presses to type one character: space, tab and line feed are "space", "tab"
// and "enter", every other character is named by itself.
std::string key_for_char(char32_t c);

}  // namespace mirvane
