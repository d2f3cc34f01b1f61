#pragma once

#include <cstdint>
#include <string_view>

namespace mirvane::win32 {

// Keys synthesized through SendInput, every event carrying `signature` in dwExtraInfo so that
// the keyboard hook knows them for ours. Throws PlatformError when the system takes fewer events
// than were sent (input blocked, for instance by a window of higher integrity in front).

// One key-down or key-up of a virtual key. Allocates nothing, so the hook callback may use it.
void send_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature);
// A press and release of a virtual key, in one SendInput call.
void tap_virtual_key(std::uint32_t vk, std::uintptr_t signature);
// KEYEVENTF_UNICODE events for each UTF-16 unit: its key-down (when `down`) then its key-up
// (when `up`), all in one SendInput call so no other input falls in between.
void send_units(std::u16string_view units, bool down, bool up, std::uintptr_t signature);

}  // namespace mirvane::win32
