/*
 * Checks the main window's rectangles and client size for one image size at four DPI values, with
 * 96 as the unscaled base.
 */
#include "platform/win32_rules/main_window_layout.h"

#include <gtest/gtest.h>

namespace mirvane::win32_rules {
namespace {

TEST(MainWindowLayoutTest, EveryLengthScalesWithTheWindowsDpi) {
  struct Case {
    unsigned dpi;
    LayoutRect button, label;
    // Sums of the rounded parts, not scaled totals: at 120 the width is 8 + 160 + 8 = 176, where
    // 140 * 1.25 would give 175.
    int client_width, client_height;
  };
  // A 120 x 48 image, as the on/off pictures are.
  const Case cases[] = {
      {96, {6, 6, 128, 56}, {6, 68, 128, 22}, 140, 96},
      {120, {8, 8, 160, 70}, {8, 86, 160, 28}, 176, 122},  // 125 %: 7.5 rounds up
      {144, {9, 9, 192, 84}, {9, 102, 192, 33}, 210, 144},
      {192, {12, 12, 256, 112}, {12, 136, 256, 44}, 280, 192},
  };
  for (const Case& c : cases) {
    const MainWindowLayout l = main_window_layout(120, 48, c.dpi);
    EXPECT_EQ(l.button, c.button) << c.dpi;
    EXPECT_EQ(l.label, c.label) << c.dpi;
    EXPECT_EQ(l.client_width, c.client_width) << c.dpi;
    EXPECT_EQ(l.client_height, c.client_height) << c.dpi;
  }
  // 120 * 144 / 96 = 180.
  EXPECT_EQ(main_window_layout(120, 48, 144).image_width, 180);
}

}  // namespace
}  // namespace mirvane::win32_rules
