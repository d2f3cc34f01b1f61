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
  EXPECT_EQ(all_keyboard_layouts_to_interact[16].id, "0x40d");
  EXPECT_EQ(all_keyboard_layouts_to_interact.back().id, "0x2000");
  for (const char* id : {"0x40d", "0x401", "0x2000", "0x465", "0xc01", "0x492"})
    EXPECT_TRUE(is_right_to_left_layout(std::string_view(id))) << id;
  // Azerbaijani is written left to right.
  for (const char* id : {"0x409", "0x42c", "0x82c", "0x40D", "0x040d", "0X40d", "40d", "0x40d ", ""})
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
  std::uintptr_t keyboard_layout(ThreadId thread) override { return layouts.at(thread); }
  std::u32string layout_letters(std::uintptr_t handle) override {
    const auto it = letters.find(handle);
    return it == letters.end() ? std::u32string() : it->second;
  }

  WindowHandle front = 0;
  bool fail = false;
  // Thread 0 stands for the calling thread's own layout.
  std::map<ThreadId, std::uintptr_t> layouts{{0, 0x04090409}, {7, 0xF03D040D}};
  std::map<std::uintptr_t, std::u32string> letters;
};

// A layout is right-to-left by the letters its keys give; a transient id never on its own, and
// the id table for a layout whose letters cannot be told.
TEST(KeyboardLayout, RightToLeftByTheLayoutsLettersWithTheTableAsFallback) {
  const std::u32string hebrew = U"\u05E9\u05E0\u05D1\u05D2\u05E7\u05DB\u05E2\u05D9\u05DF\u05D7\u05DC\u05DA"
                                U"\u05E6\u05DE\u05DD\u05E4/\u05E8\u05D3\u05D0\u05D5\u05D4'\u05E1\u05D8\u05D6";
  const std::u32string kurdish = U"\u0634\u0628\u0686\u06CC\u06CE\u0641\u06AF\u0647\u0640\u0698\u06A9\u0644"
                                 U"\u0645\u0646\u06C6\u067E\u0642\u0631\u0633\u062A\u0626\u06A4\u0648\u0649\u0649\u0632";
  const std::u32string latin = U"abcdefghijklmnopqrstuvwxyz";
  const std::u32string azeri_latin = U"abcdefg\u0259hijklmnopqrstuvwxyz";
  struct Case {
    std::uintptr_t handle;
    std::u32string letters;
    const char* id;
    bool right_to_left;
  };
  const Case cases[] = {
      {0x040D040D, hebrew, "0x40d", true},
      {0xF0C02000, kurdish, "0x2000", true},       // Kurdish (Iran) as the first transient id
      {0xF0C12000, latin, "0x2000", false},        // another language added first
      {0xF0C02001, kurdish, "0x2001", true},       // Kurdish added second: not in the table
      {0x04290409, latin, "0x409", false},
      {0x04090429, latin, "0x429", true},          // a language of the table keeps its id's verdict
      {0x040D040D, latin, "0x40d", true},          // as Wine answers for every layout
      {0x042C042C, azeri_latin, "0x42c", false},
      {0x040D040D, U"", "0x40d", true},            // letters unknown: the table
      {0xF0C02000, U"", "0x2000", true},
      {0x04090409, U"", "0x409", false},
      {0x040D040D, U"/.,;'[]", "0x40d", true},     // no letter among them: the table
      {0x04090409, U"\u05E9\u05E0abc", "0x409", false},  // mostly Latin
  };
  for (const Case& c : cases) {
    FakeDesktop desktop;
    desktop.front = 42;
    desktop.layouts[7] = c.handle;
    desktop.letters[c.handle] = c.letters;
    const std::optional<LayoutInFront> layout = read_layout_in_front(desktop);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->id, c.id) << std::hex << c.handle;
    EXPECT_EQ(layout->right_to_left, c.right_to_left) << std::hex << c.handle;
  }
}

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

// The watchdog's restart test. No window in front at the verdict's read (one just closed, as
// under a closing notice) and the start-up layout in front again at the fresh read: a restart
// there would start the same layout anew, and at exit it left a copy running.
TEST(KeyboardLayout, RestartOnlyForAnotherRightToLeftLayoutReadByTheVerdict) {
  using Id = std::optional<std::string>;
  const LayoutInFront hebrew{"0x40d", true}, arabic{"0x401", true}, english{"0x409", false};
  struct Case {
    Id startup, current;
    std::optional<LayoutInFront> fresh;
    bool restarts;
  };
  const Case cases[] = {
      {"0x409", "0x40d", hebrew, true},
      {"0x40d", "0x401", arabic, true},
      {std::nullopt, "0x40d", hebrew, true},  // an absent start-up layout differs from every id
      {"0x40d", "0x40d", hebrew, false},
      {"0x401", std::nullopt, arabic, false},
      {"0x409", std::nullopt, hebrew, false},  // decided at the next tick, which reads it
      {"0x40d", "0x401", english, false},
      {"0x40d", "0x401", std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout_change_restarts(c.startup, c.current, c.fresh), c.restarts)
        << c.startup.value_or("None") << " " << c.current.value_or("None") << " "
        << (c.fresh ? c.fresh->id : "None");
}

}  // namespace
}  // namespace mirvane
