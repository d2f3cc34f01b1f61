#include "app/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/sim/sim_desktop.h"
#include "support/log_capture.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The watchdog with the real engine and clipboard monitor on the simulated desktop; the
// converter shapes nothing and reverses lines, which is enough to tell converted text apart.
class WatchdogTest : public ::testing::Test {
 protected:
  WatchdogTest() {
    slots.arabic_reshaper_copy_paste.store(std::make_shared<testing::FakeShaper>());
    settings.auto_line_break = false;
    lists.apps_to_interact.set({"figma", "inkscape"});
    layouts.startup_keyboard_layout = "0x40d";
    sim.processes().set_arguments({"C:\\Mirvane\\Mirvane.exe"});
    engine.running_status = true;
  }
  ~WatchdogTest() override { sim.stop(); }

  void front(std::string_view title, std::uintptr_t layout) {
    sim.window(title);
    sim.layout(layout);
  }

  SimDesktop sim;
  Settings settings;
  AppLists lists;
  ShaperSlots slots;
  KeyboardLayoutState layouts;
  testing::FakeBidi bidi;
  ClipboardConverter converter{converter_settings(settings), slots, bidi};
  ZezaViRid zezavirid{settings, sim.renderer(), sim.clipboard()};
  ClipboardMonitor monitor{settings, lists, sim.clipboard(), converter, zezavirid};
  TypingEngine engine{sim.hook(), sim.macro_sender(), sim.mouse(), sim.clock(), settings, slots, lists, layouts};
  std::atomic<bool> exit_app{false};
  Watchdog::WindowPlacement placement{120, 80, false};
  Watchdog watchdog{sim.clock(), sim.desktop(), sim.processes(), settings, lists, layouts, engine, monitor,
                    exit_app,    [this] { return placement; }};
};

TEST_F(WatchdogTest, SpecificAppsActsOnlyInTargetWindowsWithARightToLeftLayout) {
  struct Step {
    const char* title;
    std::uintptr_t layout;
    bool interact;
  } steps[] = {
      {"Figma - Poster", 0x40d, true},  {"Browser", 0x40d, false}, {"FIGMA", 0x40d, true},  // title lower-cased
      {"Figma - Poster", 0x409, false}, {"Inkscape", 0x40d, true},
  };
  for (const Step& s : steps) {
    front(s.title, s.layout);
    watchdog.tick();
    EXPECT_EQ(engine.to_interact.load(), s.interact) << s.title;
    EXPECT_EQ(engine.remap_keys_status.load(), s.interact) << s.title;
    EXPECT_EQ(sim.hook().installed().empty(), !s.interact) << s.title;
  }
}

TEST_F(WatchdogTest, SpecificAppsTickLogsBothTitlesAndTheLayout) {
  front("Browser", 0x40d);
  watchdog.tick();
  LogCapture log(LogLevel::Debug);
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_THAT(log.messages(), ElementsAre("Window before: browser", "Window in front: figma", "Keyboard layout: 0x40d"));
  EXPECT_EQ(watchdog.titles().last_active_window, "browser");
}

TEST_F(WatchdogTest, EmptyAppListNeverInteractsButStillSwaps) {
  lists.apps_to_interact.set({});
  sim.copy(u"\u05E9\u05DC\u05D5\u05DD");
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_FALSE(engine.to_interact.load());
  front("Browser", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().write_count(), 2) << "each change of window writes the stored text";
}

TEST_F(WatchdogTest, AllAppsReadsNoTitlesAndFollowsTheLayoutOnly) {
  front("Browser", 0x409);
  watchdog.tick();
  settings.interact_all_apps = 1;
  LogCapture log(LogLevel::Debug);
  front("Anything", 0x40d);
  watchdog.tick();
  EXPECT_TRUE(engine.to_interact.load());
  EXPECT_EQ(watchdog.titles().active_window_name, "browser");
  EXPECT_THAT(log.messages(), ElementsAre("Keyboard layout: 0x40d"));
}

TEST_F(WatchdogTest, TextCopiedJustBeforeTheSwitchIsCapturedBeforeTheSwap) {
  front("Browser", 0x40d);
  watchdog.tick();
  sim.copy(u"\u05D0\u05D1");
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), std::u16string(u"\u05D1\u05D0"));
}

TEST_F(WatchdogTest, RestartsWithItsCodeAndPositionWhenAnotherRightToLeftLayoutComesIn) {
  struct Case {
    bool minimized;
    const char* code;
  } cases[] = {{false, "600"}, {true, "601"}};
  for (const Case& c : cases) {
    placement.minimized = c.minimized;
    layouts.startup_keyboard_layout = "0x409";
    sim.processes().set_arguments({"C:\\Mirvane\\Mirvane.exe", "600", "10", "20"});
    front("Figma", 0x40d);
    watchdog.tick();
    ASSERT_TRUE(sim.processes().replaced().has_value()) << c.code;
    EXPECT_EQ(*sim.processes().replaced(), (std::vector<std::string>{"600", "10", "20", c.code, "120", "80"}));
  }
}

TEST_F(WatchdogTest, RestartHoldsOffDataFileWritesWhileItReplacesTheProcess) {
  // The process ends inside replace_process: a configuration or list write under way must have
  // finished, and none may start, by then.
  std::optional<bool> writes_held;
  sim.processes().set_replace_listener([&](const std::vector<std::string>&) {
    std::thread other([&] {
      std::unique_lock<std::mutex> lock(file_writes_lock(), std::try_to_lock);
      writes_held = !lock.owns_lock();
    });
    other.join();
  });
  layouts.startup_keyboard_layout = "0x409";
  front("Figma", 0x40d);
  watchdog.tick();
  ASSERT_TRUE(writes_held.has_value());
  EXPECT_TRUE(*writes_held);
  std::unique_lock<std::mutex> after(file_writes_lock(), std::try_to_lock);
  EXPECT_TRUE(after.owns_lock()) << "a failed or simulated replacement lets writes go on";
}

TEST_F(WatchdogTest, NoRestartBackToTheStartupLayoutOrOnAFailedQuery) {
  front("Figma", 0x40d);
  watchdog.tick();
  front("Figma", 0x409);
  watchdog.tick();
  EXPECT_FALSE(engine.remap_keys_status.load());
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_TRUE(engine.remap_keys_status.load()) << "removed and installed again";

  LogCapture log(LogLevel::Debug);
  sim.layout(std::nullopt);
  watchdog.tick();
  EXPECT_FALSE(engine.to_interact.load());
  EXPECT_TRUE(log.contains("None"));
  EXPECT_FALSE(sim.processes().replaced().has_value());

  front("Figma", 0x401);
  watchdog.tick();
  EXPECT_TRUE(sim.processes().replaced().has_value()) << "0x40d to 0x401 restarts";
}

TEST_F(WatchdogTest, LoopTicksEveryHalfSecondOnlyWhileRunningAndEndsOnExit) {
  engine.running_status = false;
  front("Figma", 0x40d);
  watchdog.app_watchdog();
  sim.advance(2000ms);
  EXPECT_EQ(watchdog.ticks_done(), 0);
  EXPECT_FALSE(engine.to_interact.load());

  engine.running_status = true;
  sim.advance(1100ms);
  EXPECT_EQ(watchdog.ticks_done(), 2);
  EXPECT_TRUE(engine.to_interact.load());

  LogCapture log(LogLevel::Debug);
  exit_app = true;
  sim.advance(1000ms);
  EXPECT_TRUE(log.contains("app watchdog exit"));
}

TEST_F(WatchdogTest, StopBeforeATickPreventsItsInstall) {
  front("Figma", 0x40d);
  engine.stop_and_unremap_keys();
  watchdog.tick();
  EXPECT_TRUE(engine.to_interact.load());
  EXPECT_FALSE(engine.remap_keys_status.load()) << "no remapping may follow a stop";
}

}  // namespace
}  // namespace mirvane
