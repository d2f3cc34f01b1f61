#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::x11_rules {

// One XKB group's layout, as the keymap's names give it: "il", or "ara" with variant "azerty".
struct XkbLayout {
  std::string layout;
  std::string variant;
  bool operator==(const XkbLayout&) const = default;
};

// The groups of a keymap from the _XKB_RULES_NAMES layout and variant lists ("us,il" and ",";
// a missing variant is empty). At most four groups, as XKB keeps.
std::vector<XkbLayout> layouts_from_rules(std::string_view layouts, std::string_view variants);
// The groups from the keymap's symbols name ("pc+us+il:2+inet(evdev)+group(alt_shift_toggle)"):
// each layout part (not pc, inet, group, level3, ...) in its group, ":N" placing it in group N.
std::vector<XkbLayout> layouts_from_symbols(std::string_view symbols);

// The layout-id language of an XKB layout, so that the monitor's layout table also classifies
// X11 layouts where their letters cannot be read: "il" Hebrew 0x40d, "ara" Arabic 0x401, "ir"
// Persian 0x429, ... 0 for a layout the table does not know.
std::uint16_t layout_language(const XkbLayout& layout);

// The layout handle the desktop reports: the group (0 to 3) above the language, so that two
// groups never share a handle and the low 16 bits stay the language.
std::uintptr_t layout_handle(unsigned group, std::uint16_t language);
// The group of a handle made by layout_handle; nullopt for any other value.
std::optional<unsigned> handle_group(std::uintptr_t handle);

// The keycodes (evdev numbering, as X servers on Linux use it) of the letter keys of a
// standard keyboard's three letter rows, whose unshifted characters tell a layout's script.
inline constexpr std::array<std::uint8_t, 33> kLetterKeycodes = {
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,  // AD01..AD12 (q .. ])
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,      // AC01..AC11 (a .. ')
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61};         // AB01..AB10 (z .. /)

}  // namespace mirvane::x11_rules
