/*
 * Checks how layout_thread picks one of two thread ids: a nonzero focus wins, so 10 and 22 give
 * 22, and a focus of 0 falls back to the front one, even if that is 0 too.
 */
#include "platform/win32_rules/layout_thread.h"

#include <gtest/gtest.h>

namespace mirvane::win32_rules {
namespace {

TEST(LayoutThreadTest, TheFocusedWindowsThreadWinsOverTheWindowInFront) {
  struct Case {
    const char* what;
    std::uint32_t front, focus, chosen;
  };
  const Case cases[] = {
      {"a classic window: focus on its own thread", 10, 10, 10},
      {"a UWP frame: focus in the app's core window", 10, 22, 22},
      {"focus unknown: the window in front", 10, 0, 10},
      {"no window in front at all", 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_thread(c.front, c.focus), c.chosen) << c.what;
}

}  // namespace
}  // namespace mirvane::win32_rules
