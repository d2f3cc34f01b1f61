#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "base/shared_value.h"

namespace mirvane {

// The layout ids the system keeps. startup_keyboard_layout is set once during start-up, before
// any thread that reads it starts; current_keyboard_layout is written whole by the watchdog at
// every tick and read by the watchdog and the line macros (hook thread). Absent: the query
// failed, or (current) no tick has run yet.
struct KeyboardLayoutState {
  std::optional<std::string> startup_keyboard_layout;
  SharedValue<std::optional<std::string>> current_keyboard_layout;
};

struct KeyboardLayoutRow {
  std::string_view id;
  std::string_view name;  // descriptive only
};

// The right-to-left layouts by language id, in their fixed order: the fallback for a layout whose
// letters the desktop cannot tell (see is_right_to_left_layout below).
extern const std::array<KeyboardLayoutRow, 24> all_keyboard_layouts_to_interact;

// Membership of the table by exact text of the id; an absent id is never right-to-left.
bool is_right_to_left_layout(std::string_view id);
bool is_right_to_left_layout(const std::optional<std::string>& id);

// "0x" and the lower-case hexadecimal digits, without leading zeros, of the handle's low 16 bits.
std::string layout_id_from_handle(std::uintptr_t layout_handle);

// Whether a layout's letters (Desktop::layout_letters) are right-to-left: more of them are
// right-to-left letters than left-to-right ones. nullopt when they hold no letter at all.
std::optional<bool> letters_are_right_to_left(std::u32string_view letters);

// Whether a layout of that language id is right-to-left, given what its letters say. Right-to-left
// letters make it so whatever the id. A transient id (0x2000, 0x2400, 0x2800, 0x2C00, which
// Windows hands out in turn to languages without one of their own, so 0x2000 is Kurdish (Iran)
// only if that was added first) is right-to-left only by its letters, or by the table when the
// letters cannot be told. A real language id of the table stays right-to-left with left-to-right
// letters: Wine's ToUnicodeEx answers every layout with the X keymap's Latin letters.
bool layout_is_right_to_left(std::uint16_t language, std::optional<bool> letters_right_to_left);

// The layout in front as the watchdog decides by it.
struct LayoutInFront {
  std::string id;
  bool right_to_left = false;  // see layout_is_right_to_left
};
// Asked afresh at every call; a failure is logged and gives nullopt, and no window in front
// gives nullopt unlogged. Any thread.
std::optional<LayoutInFront> read_layout_in_front(Desktop& desktop);

// read_layout_in_front for a caller that asks again and again (the watchdog, twice a tick): a
// failure is logged once, and again only after a read that gave a layout. One thread.
class LayoutInFrontReader {
 public:
  std::optional<LayoutInFront> read(Desktop& desktop);

 private:
  bool failing_ = false;
};

// The watchdog's restart test: a right-to-left layout is in front now (`fresh`), and the layout
// the tick read for its verdict (`current`) is not the start-up one. An absent current restarts
// nothing: no window was in front at that read (one had just closed), and the fresh read then
// finds the start-up layout again, so the new instance would start with the same one.
bool layout_change_restarts(const std::optional<std::string>& startup, const std::optional<std::string>& current,
                            const std::optional<LayoutInFront>& fresh);

// The layout id of the window in front, asked afresh at every call; a failure is logged and
// gives absent, and no window in front gives absent unlogged. Any thread.
std::optional<std::string> check_keyboard_layout(Desktop& desktop);
// The start-up read: as check_keyboard_layout, but with no window in front the calling thread's
// own layout, the one the program's main window (about to open, and then in front) types with.
// Absent there would differ from the first right-to-left layout and restart the program.
std::optional<std::string> check_startup_keyboard_layout(Desktop& desktop);

}  // namespace mirvane
