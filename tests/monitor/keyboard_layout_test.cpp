/*
 * Checks how a layout handle becomes a short hex id, which ids count as right-to-left, and how the
 * layout in front is read. The fake desktop leads from window to thread to layout handle, the
 * chain the query functions follow, so a test picks a layout by changing the front window. Failure
 * and absence both give an empty result, but a failure is also logged.
 */
#include "monitor/keyboard_layout.h"

#include <gtest/gtest.h>

#include <map>

#include "base/platform_error.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

TEST(KeyboardLayout, IdIsTheLowSixteenBitsInLowerCaseHex) {
  struct Case {
    std::uintptr_t handle;
    const char* id;
  };
  // The high half is dropped before formatting: 0xF0020409 leaves 0x0409, printed without padding
  // as "0x409", while 0x00010000 leaves 0 and gives "0x0".
  const Case cases[] = {
      {0x040D040D, "0x40d"}, {0x0C01, "0xc01"}, {0x2000, "0x2000"}, {0x0, "0x0"},
      {0xF0020409, "0x409"}, {0x0001, "0x1"},   {0xFFFF, "0xffff"}, {0x00010000, "0x0"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_id_from_handle(c.handle), c.id) << std::hex << c.handle;
}

TEST(KeyboardLayout, TableMembershipIsExactText) {
  EXPECT_EQ(all_keyboard_layouts_to_interact.front().id, "0x401");
  EXPECT_EQ(all_keyboard_layouts_to_interact[18].id, "0x40d");
  EXPECT_EQ(all_keyboard_layouts_to_interact.back().id, "0x2000");
  for (const char* id : {"0x40d", "0x401", "0x2000", "0x82c", "0x42c", "0x465", "0xc01", "0x492"})
    EXPECT_TRUE(is_right_to_left_layout(std::string_view(id))) << id;
  // Lookup compares text, not numbers, so upper-case digits, a padding zero or a trailing space
  // make an id miss.
  for (const char* id : {"0x409", "0x40D", "0x040d", "0X40d", "40d", "0x40d ", ""})
    EXPECT_FALSE(is_right_to_left_layout(std::string_view(id))) << id;
  EXPECT_FALSE(is_right_to_left_layout(std::optional<std::string>()));
  EXPECT_TRUE(is_right_to_left_layout(std::optional<std::string>("0x40d")));
}

class FakeDesktop final : public Desktop {
 public:
  WindowHandle foreground_window() override {
    if (fail) throw PlatformError("no desktop");
    return front;
  }
  std::string window_title(WindowHandle) override { return {}; }
  ThreadId window_thread(WindowHandle window) override { return window == 0 ? 0 : 7; }
  // at() throws for a thread missing from the map, so a query with an unexpected thread cannot
  // pass as a real layout.
  std::uintptr_t keyboard_layout(ThreadId thread) override { return layouts.at(thread); }

  WindowHandle front = 0;
  bool fail = false;
  // Thread 0 stands for the calling thread's own layout.
  std::map<ThreadId, std::uintptr_t> layouts{{0, 0x04090409}, {7, 0xF03D040D}};
};

TEST(KeyboardLayout, ReadsTheLayoutOfTheWindowInFront) {
  FakeDesktop desktop;
  desktop.front = 42;
  EXPECT_EQ(check_keyboard_layout(desktop), "0x40d");
  // No window in front: absent, not the caller's own layout (thread 0).
  LogCapture log;
  desktop.front = 0;
  EXPECT_EQ(check_keyboard_layout(desktop), std::nullopt);
  EXPECT_TRUE(log.messages().empty());
  // At start-up the main window about to open will be in front, with the caller's layout.
  EXPECT_EQ(check_startup_keyboard_layout(desktop), "0x409");
  // With a window in front the start-up query uses that window's layout, and the fallback to
  // thread 0 does not apply.
  desktop.front = 42;
  EXPECT_EQ(check_startup_keyboard_layout(desktop), "0x40d");
}

TEST(KeyboardLayout, FailedQueryIsLoggedAndAbsent) {
  FakeDesktop desktop;
  LogCapture log;
  desktop.fail = true;
  EXPECT_EQ(check_keyboard_layout(desktop), std::nullopt);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"no desktop"});
}

}  // namespace
}  // namespace mirvane
