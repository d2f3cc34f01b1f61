#include "app/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  // Start-up is recorded as 0x40d, so Hebrew windows do not trigger a restart by default; tests
  // that want one overwrite that id or bring in another right-to-left layout.
  WatchdogTest() {
    slots.arabic_reshaper_copy_paste.store(std::make_shared<testing::FakeShaper>());
    settings.auto_line_break = false;
    lists.apps_to_interact.set({"figma", "inkscape"});
    layouts.startup_keyboard_layout = "0x40d";
    sim.processes().set_arguments({"C:\\Mirvane\\Mirvane.exe"});
    engine.running_status = true;
  }
  // The simulation is stopped while the other members still exist. They are destroyed before sim,
  // and a simulated thread still running in the watchdog or engine would otherwise use dead
  // objects.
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
  TypingEngine engine{sim.hook(), sim.hook(), sim.mouse(), sim.clock(), settings, slots, lists, layouts};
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
  // The steps share one watchdog, so each also checks the transition from the one before:
  // remapping goes away at "Browser" and must come back at "FIGMA".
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
  EXPECT_EQ(sim.clipboard().write_count(), 0) << "the copy stays the user's between windows that are not targets";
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
  // The copy and the window change fall between two ticks, so a single tick has to do both jobs.
  // Swapping first would write older stored text over the new copy; capturing first yields the two
  // letters reversed.
  sim.copy(u"\u05D0\u05D1");
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), std::u16string(u"\u05D1\u05D0"));
}

// The clipboard rules on the simulated clipboard: another program may hold it open, offer
// formats late, or mark its copy to stay out of monitors.
const std::u16string kCopy = u"\u05D0\u05D1";  // what the user copied
const std::u16string kCopyConverted = u"\u05D1\u05D0";

TEST_F(WatchdogTest, BusyClipboardAtACopyNeverBringsTheEarlierCopyBack) {
  front("Browser", 0x40d);
  sim.copy(u"\u05D2\u05D3");
  watchdog.tick();
  // However many of Mirvane's openings fail after the new copy, the switch to a target ends with
  // the new copy converted, and never with the earlier copy or its conversion.
  for (const int busy : {1, 2, 3, 7}) {
    const std::u16string fresh = kCopy + std::u16string(static_cast<std::size_t>(busy), u'\u05D4');
    std::u16string fresh_converted = fresh;
    std::reverse(fresh_converted.begin(), fresh_converted.end());
    sim.copy(fresh);
    sim.clipboard().busy(busy);
    front("Figma", 0x40d);
    for (int tick = 0; tick < busy + 1; ++tick) {
      watchdog.tick();
      const std::u16string now = sim.clipboard().text().value_or(u"");
      EXPECT_TRUE(now == fresh || now == fresh_converted) << "busy " << busy << " tick " << tick;
    }
    EXPECT_EQ(sim.clipboard().text(), fresh_converted) << "busy " << busy;
    EXPECT_FALSE(monitor.swap_pending());
    front("Browser", 0x40d);
    watchdog.tick();
    EXPECT_EQ(sim.clipboard().text(), fresh) << "busy " << busy;
  }
}

TEST_F(WatchdogTest, FailedSwapIsRetriedAtEachTickUntilDoneOrNoLongerWanted) {
  front("Browser", 0x40d);
  sim.copy(kCopy);
  watchdog.tick();
  LogCapture log;
  sim.clipboard().set_fault(SimFault{1, 2});  // the swap's read works, its write and the next read fail
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), kCopy);
  EXPECT_TRUE(monitor.swap_pending());
  watchdog.tick();
  EXPECT_TRUE(monitor.swap_pending());
  watchdog.tick();  // no change of title: the pending swap alone brings the conversion
  EXPECT_EQ(sim.clipboard().text(), kCopyConverted);
  EXPECT_FALSE(monitor.swap_pending());
  EXPECT_TRUE(log.contains("the clipboard cannot be opened"));

  // A swap still pending when the user goes back is no longer wanted: nothing is written.
  const int writes = sim.clipboard().write_count();
  front("Notes", 0x40d);
  watchdog.tick();
  sim.clipboard().busy(2);
  front("Inkscape", 0x40d);
  watchdog.tick();
  front("Notes", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), kCopy);
  EXPECT_EQ(sim.clipboard().write_count(), writes + 1) << "only the conversion's way back";
}

TEST_F(WatchdogTest, TitleChangesBetweenWindowsThatAreNotTargetsLeaveTheCopyAlone) {
  front("Browser - tab 0", 0x40d);
  watchdog.tick();
  sim.clipboard().copy(kCopy,
                       {{"HTML Format", {'<', 'b', '>'}, false},
                        {"Rich Text Format", {'{', '}'}, true},
                        {"Embed Source", std::vector<std::uint8_t>(1000, 7), true},
                        {"DataObject", {1, 2, 3, 4}, false}},
                       false, true);
  for (int i = 1; i <= 10; ++i) {
    front(i % 2 ? "Notes \u25CF" : "Browser - tab " + std::to_string(i), 0x40d);
    watchdog.tick();
  }
  EXPECT_EQ(sim.clipboard().write_count(), 0);
  EXPECT_EQ(sim.clipboard().render_count("Embed Source"), 0);
  EXPECT_EQ(sim.clipboard().render_count("Rich Text Format"), 0);
  EXPECT_LE(sim.clipboard().render_count("CF_UNICODETEXT"), 1);

  // Into a target and back: formats already rendered come back, the late ones are not asked
  // for, and those pointing at the copying program's objects are left out.
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), kCopyConverted);
  front("Browser", 0x40d);
  watchdog.tick();
  EXPECT_EQ(sim.clipboard().text(), kCopy);
  EXPECT_THAT(sim.clipboard().formats(), ElementsAre("CF_UNICODETEXT", "HTML Format"));
  EXPECT_EQ(sim.clipboard().render_count("Embed Source"), 0);
  EXPECT_EQ(sim.clipboard().render_count("Rich Text Format"), 0);
}

TEST_F(WatchdogTest, CopyTooLargeToKeepIsToldOnceAndComesBackAsTextAlone) {
  sim.clipboard().set_keep_limit(100);
  front("Browser", 0x40d);
  sim.clipboard().copy(kCopy, {{"HTML Format", std::vector<std::uint8_t>(200, 'x'), false}});
  watchdog.tick();
  LogCapture log;
  for (const char* title : {"Figma", "Browser", "Inkscape", "Browser"}) {
    front(title, 0x40d);
    watchdog.tick();
  }
  EXPECT_EQ(sim.clipboard().text(), kCopy);
  EXPECT_THAT(sim.clipboard().formats(), ElementsAre("CF_UNICODETEXT"));
  int told = 0;
  for (const std::string& line : log.messages()) told += line.find("too large") != std::string::npos;
  EXPECT_EQ(told, 1);
}

TEST_F(WatchdogTest, ExcludedCopyIsNeverCapturedConvertedOrSwapped) {
  for (const bool all_apps : {false, true}) {
    settings.interact_all_apps = all_apps ? 1 : 0;
    front("Browser", 0x40d);
    sim.copy(u"\u05D5\u05D6");  // captured normally
    watchdog.tick();
    const int writes = sim.clipboard().write_count();
    const auto texts = monitor.texts();
    sim.clipboard().copy(kCopy, {}, true);
    for (const char* title : {"Browser", "Figma", "Browser", "Figma"}) {
      front(title, 0x40d);
      watchdog.tick();
    }
    EXPECT_EQ(sim.clipboard().text(), kCopy) << all_apps;
    EXPECT_EQ(sim.clipboard().write_count(), writes) << all_apps;
    EXPECT_EQ(monitor.texts().clipboard_original, texts.clipboard_original) << all_apps;
    EXPECT_EQ(monitor.texts().recent_value, texts.recent_value) << all_apps;
  }
}

TEST_F(WatchdogTest, RestartsWithItsCodeAndPositionWhenAnotherRightToLeftLayoutComesIn) {
  struct Case {
    bool minimized;
    const char* code;
  } cases[] = {{false, "600"}, {true, "601"}};
  for (const Case& c : cases) {
    placement.minimized = c.minimized;
    layouts.startup_keyboard_layout = "0x409";
    // The new command line keeps the old arguments without the program path, then adds the code
    // and the position. With a normal window that is 600, 10, 20, 600, 120, 80; a minimized one
    // has 601 as its fourth entry.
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
    // The probe needs its own thread: try_lock on a std::mutex the calling thread already owns is
    // undefined, and the listener runs while the watchdog's thread may own it. Joining before
    // returning keeps the captured flag valid.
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

// A window whose program drops our keys is left alone, and the log says what is known of why,
// once per window.
TEST_F(WatchdogTest, AWindowThatRefusesOurKeysIsToldOnceWithWhatIsKnownOfWhy) {
  struct Case {
    const char* title;
    InputRefusal refusal;
    const char* said;
  };
  const Case cases[] = {
      {"Figma - elevated", InputRefusal::higher_rights, "a program running with more rights than Mirvane"},
      {"Figma - another user's", InputRefusal::unqueried, "a program Mirvane cannot query"},
  };
  for (const Case& c : cases) {
    front(c.title, 0x40d);
    sim.desktop().set_input_refusal(c.refusal);
    LogCapture log;
    watchdog.tick();
    watchdog.tick();
    EXPECT_FALSE(engine.to_interact.load()) << c.title;
    EXPECT_EQ(log.count(c.said), 1u) << c.title;
    EXPECT_EQ(log.messages().size(), 1u) << c.title;
  }
  front("Figma", 0x40d);
  watchdog.tick();
  EXPECT_TRUE(engine.to_interact.load());
}

// A layout query that keeps failing is told once, not twice a tick, and told again when it fails
// anew after a read that worked.
TEST_F(WatchdogTest, AFailingLayoutQueryIsLoggedOnceUntilItWorksAgain) {
  front("Figma", 0x40d);
  watchdog.tick();
  LogCapture log;
  sim.layout(std::nullopt);
  for (int i = 0; i < 3; ++i) watchdog.tick();
  EXPECT_EQ(log.count("GetKeyboardLayout failed"), 1u);
  sim.layout(0x40d);
  watchdog.tick();
  EXPECT_TRUE(engine.to_interact.load());
  sim.layout(std::nullopt);
  watchdog.tick();
  EXPECT_EQ(log.count("GetKeyboardLayout failed"), 2u);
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
  // The stop comes first on purpose: the tick still decides to interact, but the engine must
  // refuse to install hooks that nobody would remove afterwards.
  engine.stop_and_unremap_keys();
  watchdog.tick();
  EXPECT_TRUE(engine.to_interact.load());
  EXPECT_FALSE(engine.remap_keys_status.load()) << "no remapping may follow a stop";
}

}  // namespace
}  // namespace mirvane
