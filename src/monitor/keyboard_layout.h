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

// The right-to-left layouts, in their fixed order.
extern const std::array<KeyboardLayoutRow, 26> all_keyboard_layouts_to_interact;

// Membership by exact text of the id; an absent id is never right-to-left.
bool is_right_to_left_layout(std::string_view id);
bool is_right_to_left_layout(const std::optional<std::string>& id);

// "0x" and the lower-case hexadecimal digits, without leading zeros, of the handle's low 16 bits.
std::string layout_id_from_handle(std::uintptr_t layout_handle);

// The layout id of the window in front, asked afresh at every call; a failure is logged and
// gives absent, and no window in front gives absent unlogged. Any thread.
std::optional<std::string> check_keyboard_layout(Desktop& desktop);
// The start-up read: as check_keyboard_layout, but with no window in front the calling thread's
// own layout, the one the program's main window (about to open, and then in front) types with.
// Absent there would differ from the first right-to-left layout and restart the program.
std::optional<std::string> check_startup_keyboard_layout(Desktop& desktop);

}  // namespace mirvane
