#include "platform/x11_rules/keyboard_layouts.h"

#include <gtest/gtest.h>

namespace mirvane::x11_rules {
namespace {

TEST(X11KeyboardLayoutsTest, ReadsTheGroupsFromRulesNamesAndFromSymbols) {
  using L = std::vector<XkbLayout>;
  EXPECT_EQ(layouts_from_rules("us,il", ","), (L{{"us", ""}, {"il", ""}}));
  EXPECT_EQ(layouts_from_rules("us,ara", ",azerty"), (L{{"us", ""}, {"ara", "azerty"}}));
  EXPECT_EQ(layouts_from_rules("us,il", ""), (L{{"us", ""}, {"il", ""}})) << "variants may be missing";
  EXPECT_EQ(layouts_from_rules("us,il,ara,ir,de", "").size(), 4u) << "XKB keeps four groups";
  EXPECT_TRUE(layouts_from_rules("", "").empty());

  EXPECT_EQ(layouts_from_symbols("pc+us+il:2+inet(evdev)+group(alt_shift_toggle)"), (L{{"us", ""}, {"il", ""}}));
  EXPECT_EQ(layouts_from_symbols("pc+us+ara(azerty):2+inet(evdev)"), (L{{"us", ""}, {"ara", "azerty"}}));
  EXPECT_EQ(layouts_from_symbols("pc+il+us:2"), (L{{"il", ""}, {"us", ""}}));
  EXPECT_EQ(layouts_from_symbols("pc+us+ir:3"), (L{{"us", ""}, {}, {"ir", ""}})) << "a group left empty";
  EXPECT_EQ(layouts_from_symbols("pc+us+il:9+ara(:2"), (L{{"us", ""}})) << "malformed parts are skipped";
}

TEST(X11KeyboardLayoutsTest, GivesRightToLeftLayoutsTheirLanguageAndEachGroupItsOwnHandle) {
  struct Case {
    XkbLayout layout;
    std::uint16_t language;
  };
  const Case cases[] = {
      {{"il", ""}, 0x40d},       {{"il", "phonetic"}, 0x40d}, {{"ara", ""}, 0x401},   {{"ara", "azerty"}, 0x401},
      {{"ir", ""}, 0x429},       {{"ir", "ku_ara"}, 0x2000},  {{"iq", "ku_ara"}, 0x492}, {{"pk", ""}, 0x420},
      {{"mv", ""}, 0x465},       {{"us", ""}, 0x409},        {{"in", ""}, 0},        {{"xx", ""}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_language(c.layout), c.language) << c.layout.layout << "(" << c.layout.variant << ")";

  EXPECT_EQ(layout_handle(1, 0x40d) & 0xFFFF, 0x40du) << "the monitor's id is the low 16 bits";
  EXPECT_NE(layout_handle(0, 0), layout_handle(1, 0)) << "two unknown layouts are still told apart";
  for (unsigned group = 0; group < 4; ++group) EXPECT_EQ(handle_group(layout_handle(group, 0x401)), group);
  EXPECT_EQ(handle_group(0x40d), std::nullopt) << "not a handle of ours";
}

}  // namespace
}  // namespace mirvane::x11_rules
