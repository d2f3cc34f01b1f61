#pragma once

#include <cstdint>
#include <vector>

namespace mirvane::win32_rules {

// Virtual-key codes of the eight modifier keys, as Windows numbers them, and an unassigned key
// whose press stands between an Alt or Windows key's press and its release, so that the
// release opens neither the menu bar nor the Start menu.
inline constexpr std::uint8_t kVkLeftShift = 0xA0, kVkRightShift = 0xA1, kVkLeftCtrl = 0xA2, kVkRightCtrl = 0xA3,
                              kVkLeftAlt = 0xA4, kVkRightAlt = 0xA5, kVkLeftWin = 0x5B, kVkRightWin = 0x5C;
inline constexpr std::uint8_t kVkMenuMask = 0xE8;

// The modifier keys, in the order they are pressed back. The left Ctrl comes before the right
// Alt, the order in which AltGr arrives.
inline constexpr std::uint8_t kModifierKeys[] = {kVkLeftShift, kVkRightShift, kVkLeftCtrl, kVkRightCtrl,
                                                 kVkLeftWin,   kVkRightWin,   kVkLeftAlt,  kVkRightAlt};

struct KeyStep {
  std::uint8_t vk = 0;
  bool down = false;
  bool operator==(const KeyStep&) const = default;
};

// Keys that the system combines with whatever the user still holds: to reach the application as
// the plain keys meant, a sequence is sent between `release` (the held modifiers let go) and
// `restore` (pressed again), all in one input call so that nothing falls in between and the
// user's keys are as they were afterwards.
struct ModifierRelease {
  std::vector<KeyStep> release;
  std::vector<KeyStep> restore;
};

// `held`: the modifier keys down now (any of kModifierKeys, in any order, repeats ignored).
ModifierRelease plan_modifier_release(const std::vector<std::uint8_t>& held);

}  // namespace mirvane::win32_rules
