#include "platform/win32_rules/held_modifiers.h"

#include <gtest/gtest.h>

namespace mirvane::win32_rules {
namespace {

using Steps = std::vector<KeyStep>;

KeyStep up(std::uint8_t vk) { return {vk, false}; }
KeyStep down(std::uint8_t vk) { return {vk, true}; }

TEST(HeldModifiersTest, ReleasesWhatIsHeldAndPressesItBackInTheOppositeOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> held;
    Steps release, restore;
  };
  const Case cases[] = {
      {"nothing held", {}, {}, {}},
      {"Shift", {kVkLeftShift}, {up(kVkLeftShift)}, {down(kVkLeftShift)}},
      {"Ctrl+Shift of the macro hotkeys, given in any order",
       {kVkLeftShift, kVkLeftCtrl, kVkLeftShift},
       {up(kVkLeftCtrl), up(kVkLeftShift)},
       {down(kVkLeftShift), down(kVkLeftCtrl)}},
      // AltGr: its right Alt goes first and comes back last, after its left Ctrl; the mask key
      // keeps the Alt release from opening the menu bar, before and after.
      {"AltGr",
       {kVkRightAlt, kVkLeftCtrl},
       {down(kVkMenuMask), up(kVkMenuMask), up(kVkRightAlt), up(kVkLeftCtrl)},
       {down(kVkLeftCtrl), down(kVkRightAlt), down(kVkMenuMask), up(kVkMenuMask)}},
      {"Windows key",
       {kVkLeftWin},
       {down(kVkMenuMask), up(kVkMenuMask), up(kVkLeftWin)},
       {down(kVkLeftWin), down(kVkMenuMask), up(kVkMenuMask)}},
      {"not a modifier", {0x41}, {}, {}},
  };
  for (const Case& c : cases) {
    const ModifierRelease plan = plan_modifier_release(c.held);
    EXPECT_EQ(plan.release, c.release) << c.what;
    EXPECT_EQ(plan.restore, c.restore) << c.what;
  }
}

}  // namespace
}  // namespace mirvane::win32_rules
