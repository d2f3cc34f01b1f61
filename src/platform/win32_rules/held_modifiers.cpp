#include "platform/win32_rules/held_modifiers.h"

#include <algorithm>

namespace mirvane::win32_rules {
namespace {

bool opens_a_menu_alone(std::uint8_t vk) {
  return vk == kVkLeftAlt || vk == kVkRightAlt || vk == kVkLeftWin || vk == kVkRightWin;
}

void tap_mask(std::vector<KeyStep>& steps) {
  steps.push_back({kVkMenuMask, true});
  steps.push_back({kVkMenuMask, false});
}

}  // namespace

ModifierRelease plan_modifier_release(const std::vector<std::uint8_t>& held) {
  ModifierRelease plan;
  std::vector<std::uint8_t> down;
  for (const std::uint8_t vk : kModifierKeys)
    if (std::find(held.begin(), held.end(), vk) != held.end()) down.push_back(vk);
  if (down.empty()) return plan;
  const bool mask = std::any_of(down.begin(), down.end(), opens_a_menu_alone);

  // Released in the reverse of the order they are pressed back, so the right Alt of AltGr goes
  // before its left Ctrl.
  if (mask) tap_mask(plan.release);
  for (auto it = down.rbegin(); it != down.rend(); ++it) plan.release.push_back({*it, false});
  for (const std::uint8_t vk : down) plan.restore.push_back({vk, true});
  // The user's own release of Alt or Windows comes next; after the mask it opens nothing.
  if (mask) tap_mask(plan.restore);
  return plan;
}

}  // namespace mirvane::win32_rules
