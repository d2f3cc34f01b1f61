#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win32/key_names.h"

namespace mirvane::win32 {

// Keys synthesized through SendInput, every event carrying `signature` in dwExtraInfo so that
// the keyboard hook knows them for ours. Throws PlatformError when the system takes fewer events
// than were sent (input blocked, for instance by a window of higher integrity in front).

// One key-down or key-up of a virtual key, combined with whatever the user holds (a swapped
// key keeps the user's Shift). Allocates nothing, so the hook callback may use it.
void send_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature);

// Keys as the application is meant to get them, whatever the user still holds: SendInput does
// not reset the keyboard state, so a held Shift would turn a Left into a selection. A press and
// release of a virtual key; one key event; KEYEVENTF_UNICODE events for each UTF-16 unit (its
// key-down when `down`, then its key-up when `up`). The modifiers down now, but for those in
// `kept` (held on purpose by the caller), are released before the keys and pressed again after
// them, all in one SendInput call so that no other input falls in between; those key events
// carry the engine's signature, so the hook never reports them.
void tap_plain_key(std::uint32_t vk, std::uintptr_t signature);
void send_plain_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature, Modifiers kept);
void send_plain_units(std::u16string_view units, bool down, bool up, std::uintptr_t signature, Modifiers kept = 0);

}  // namespace mirvane::win32
