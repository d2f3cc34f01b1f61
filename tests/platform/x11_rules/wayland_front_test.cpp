#include "platform/x11_rules/wayland_front.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::x11_rules {
namespace {

// Readings of the active window in turn: idle while a Wayland session names none, the notice
// on the first such reading alone, however often the front changes afterwards.
TEST(WaylandFront, IdlesWhileNoXWindowIsInFrontOfAWaylandSessionAndSaysSoOnce) {
  const struct {
    bool wayland;
    std::vector<std::uint32_t> fronts;
    std::vector<int> idle, notice;
  } cases[] = {
      {true, {0x400010, 0, 0, 0x400010, 0}, {0, 1, 1, 0, 1}, {0, 1, 0, 0, 0}},
      {true, {0, 0x400010}, {1, 0}, {1, 0}},
      {false, {0x400010, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    WaylandFront front(c.wayland);
    for (std::size_t i = 0; i < c.fronts.size(); ++i) {
      const WaylandFront::Reading r = front.read(c.fronts[i]);
      EXPECT_EQ(r.idle, c.idle[i] != 0) << c.wayland << " reading " << i;
      EXPECT_EQ(r.notice, c.notice[i] != 0) << c.wayland << " reading " << i;
    }
  }
}

TEST(WaylandFront, AWaylandSessionIsOneThatNamesADisplay) {
  EXPECT_TRUE(is_wayland_session("wayland-0"));
  EXPECT_FALSE(is_wayland_session(""));
  EXPECT_FALSE(is_wayland_session(nullptr));
}

}  // namespace
}  // namespace mirvane::x11_rules
