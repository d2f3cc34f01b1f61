/*
 * Starts the whole program over a simulated session and checks what start-up, start/stop and exit
 * leave in the engine, the window, the tray icon and the message boxes. Most tests build an
 * AppRig, whose constructor prepares a private data directory and then constructs the Application,
 * so its options have to be complete beforehand. The tests of run_program build the session by
 * hand instead, and their loop callback has to stop the desktop. Engine state that depends on the
 * window in front is read after a watchdog tick, while the effects of a toggle or an exit are read
 * straight after the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/program.h"
#include "application_rig.h"
#include "support/case_names.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "600_120_80": a case's arguments, for its name.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  // The underscore goes in only once out holds text, so the name has no leading separator, and an
  // empty list gives an empty string.
  for (const std::string& part : parts) out += (out.empty() ? "" : "_") + part;
  return out;
}

// The restart codes: what the argument list decides about the engine, the position and the window.
struct RestartCase {
  // These follow the program's path, which AppRig puts first.
  std::vector<std::string> args;
  int x, y;  // 100, 100: not moved
  // The expected state once the constructor has returned; no tick runs before the checks.
  bool running, minimized;
};

class RestartCodesTest : public ::testing::TestWithParam<RestartCase> {};

// The saved settings say running and not minimized, at no position. A row that expects a stopped
// engine or a minimized window therefore proves that the codes won, and a row that expects
// running, not minimized and 100, 100 can be the settings' own result.
TEST_P(RestartCodesTest, DecideRunningPositionAndMinimized) {
  const RestartCase& c = GetParam();
  // The start-up settings ask for the opposite of most rows: they count only without codes.
  AppRig rig(AppRigOptions().with_args(c.args).with_config(R"({"start_in_running": 1, "start_minimized": 0, "always_on_top": 0, "fix_numbers": 1,
                  "fix_special_characters": 1, "fix_non_right_to_left_language": 1, "auto_line_break": 0,
                  "line_break_spinbox_value": 50})"));
  EXPECT_EQ(rig.window().x, c.x);
  EXPECT_EQ(rig.window().y, c.y);
  EXPECT_EQ(rig->engine.running_status.load(), c.running);
  EXPECT_EQ(rig.window().minimized, c.minimized);
}

// The two fallbacks differ. With {"500", "left", "top"} the branch is taken, so the engine is
// stopped against the saved 1, and just the position stays at 100, 100. With {"6000", "1", "2"} no
// code matches, so the saved settings give running and the numbers 1 and 2 move nothing. The test
// names come from the arguments and GoogleTest needs them unique, so two rows cannot share an
// argument list.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RestartCodesTest,
    ::testing::Values(RestartCase{{"600", "120", "80"}, 120, 80, true, false},
                      RestartCase{{"601", "120", "80"}, 120, 80, true, true},
                      RestartCase{{"501", "120", "80"}, 120, 80, false, true},
                      RestartCase{{"500", "120", "80"}, 120, 80, false, false},
                      RestartCase{{"600", "-15", "-20"}, -15, -20, true, false},
                      // Too short for the restart branch: the start-up settings decide.
                      RestartCase{{"600"}, 100, 100, true, false},
                      // Coordinates that are not integers are ignored silently.
                      RestartCase{{"500", "left", "top"}, 100, 100, false, false},
                      RestartCase{{"500", "12.5", "+3"}, 100, 100, false, false},
                      // Two restarts: the last pair places the window; 601 still minimizes.
                      RestartCase{{"601", "10", "20", "600", "30", "40"}, 30, 40, true, true},
                      // The x coordinate counts as the code 600.
                      RestartCase{{"500", "600", "300"}, 600, 300, true, false},
                      // Codes are compared whole.
                      RestartCase{{"6000", "1", "2"}, 100, 100, true, false}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return case_name(joined(info.param.args)); });

TEST(ApplicationStartup, WithoutConfigurationTrayFlagsFollowTheLiveSettings) {
  // Has to exist before the rig: the message about the missing file is logged while the rig's
  // constructor starts the program.
  LogCapture capture;
  AppRig rig(AppRigOptions().without_config());
  const TrayFlags& t = rig.tray_flags();
  EXPECT_TRUE(t.always_on_top_state && t.fix_after_numbers_state && t.fix_after_special_characters_state &&
              t.fix_after_non_right_to_left_language_state && t.auto_line_break_copy_paste_state);
  EXPECT_FALSE(rig.settings().debug_mode.load());
  // The engine stays stopped although the tray flags above are all on: without a file, the fixes
  // default to on and running does not.
  EXPECT_FALSE(rig->engine.running_status.load());
  EXPECT_FALSE(rig.window().minimized);
  EXPECT_TRUE(capture.contains("configuration.json"));
}

TEST(ApplicationStartup, BuildsTheWindowAndTrayInTheStoppedLook) {
  AppRig rig(AppRigOptions().with_config(R"({"always_on_top": 0, "start_in_running": 1, "start_minimized": 1})"));
  // A copy of the state, taken after start-up; later changes to the window would not show in it.
  const SimMainWindow::State w = rig.window();
  // Topmost from creation although always_on_top is saved as 0.
  EXPECT_TRUE(w.topmost);
  EXPECT_FALSE(w.resizable);
  EXPECT_EQ(w.title, "Mirvane");
  // start_in_running and start_minimized apply (the load of the start-up members stops at the
  // first missing one, after these three).
  EXPECT_TRUE(rig->engine.running_status.load());
  EXPECT_TRUE(w.minimized);
  EXPECT_EQ(w.status_text, "Running");
  EXPECT_EQ(rig.tray().state().name, "Mirvane");
  EXPECT_EQ(rig.tray().state().image, "on.ico");
  EXPECT_EQ(rig.tray().state().title, "Running");
}

TEST(ApplicationStartup, ReadsTheStartupLayoutFromTheWindowInFront) {
  AppRig rig(AppRigOptions().with_layout(0x40d));
  // The layout is kept as text, in lower-case hexadecimal with its prefix, so 0x40d has to come
  // back as "0x40d".
  EXPECT_EQ(rig->layouts.startup_keyboard_layout, std::optional<std::string>("0x40d"));
}

// Hebrew needs no profile and Arabic has the one built into the program: start-up goes on.
TEST(ApplicationStartup, MissingDefaultProfileStartsWithTheFactoryProfile) {
  TempDir dir;
  const std::filesystem::path data = copy_data_dir(dir);
  // Removed before run_program, which reads the profile while it starts.
  std::filesystem::remove(data / "aconfig" / "default-config.ini");
  SimSession session;
  bool looped = false;
  LogCapture log;
  const int status = run_program(session.services(),
                                 ProgramOptions{data, [&](const std::string& name) -> std::optional<std::string> {
                                                  // Points the program's per-user folder into the
                                                  // temporary directory, so the test does not depend
                                                  // on the real one. Other variables read as unset.
                                                  if (name == "APPDATA") return (dir / "appdata").string();
                                                  return std::nullopt;
                                                }},
                                 [&](Application& app) {
                                   looped = true;
                                   // Lam followed by alef has to join into the single ligature
                                   // U+FEFB. This shows that the built-in profile really shapes
                                   // text, not merely that start-up got past the missing file.
                                   EXPECT_EQ(app.shaper_slots.arabic_reshaper_continuous_writing.load()->reshape(
                                                 U"\u0644\u0627"),
                                             U"\uFEFB");
                                   // Stops the desktop while the Application still exists, the
                                   // same order as in AppRig's destructor.
                                   session.desktop.stop();
                                 });
  EXPECT_EQ(status, 0);
  // Without this check the test could pass with the callback, and the shaping check in it, never
  // run.
  EXPECT_TRUE(looped);
  EXPECT_THAT(session.desktop.message_boxes().shown(), IsEmpty());
  EXPECT_TRUE(log.contains("aconfig/default-config.ini built into Mirvane"));
}

// The process list the simulated system reports, and whether the program is then expected to reach
// its loop.
struct InstanceCase {
  std::vector<std::string> images;
  bool starts;
};

class SingleInstanceTest : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(SingleInstanceTest, CountsImagesContainingTheProgramName) {
  TempDir dir;
  const std::filesystem::path data = copy_data_dir(dir);
  SimSession session;
  // Set before run_program, because the count is taken during start-up.
  session.desktop.processes().set_image_names(GetParam().images);
  bool looped = false;
  const int status = run_program(session.services(),
                                 ProgramOptions{data, [&](const std::string& name) -> std::optional<std::string> {
                                                  if (name == "APPDATA") return (dir / "appdata").string();
                                                  return std::nullopt;
                                                }},
                                 [&](Application&) {
                                   looped = true;
                                   session.desktop.stop();
                                 });
  // A refused start also returns 0, so the status does not tell the two outcomes apart; looped and
  // the message box do.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(looped, GetParam().starts);
  const auto boxes = session.desktop.message_boxes().shown();
  if (GetParam().starts) {
    EXPECT_THAT(boxes, IsEmpty());
  } else {
    // Ends the test here when there is no box, since the next lines index the first one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Mirvane is already running");
    EXPECT_EQ(boxes[0].text, "Mirvane is already running, Please close the app or end the app task using task manager");
    // The refusal comes before the tray icon runs, so a second instance leaves no icon behind.
    EXPECT_FALSE(session.tray_icon.state().running);
  }
}

// One match is the program itself and two mean another instance. "Old Mirvane.exe.bak" contains
// the name, so with "Mirvane.exe" it makes two and the start is refused. "mirvane.exe" and
// "MIRVANE.EXE" do not match, which leaves a count of one and lets the program start.
INSTANTIATE_TEST_SUITE_P(Images, SingleInstanceTest,
                         ::testing::Values(InstanceCase{{"explorer.exe", "Mirvane.exe"}, true},
                                           // Case-sensitive containment.
                                           InstanceCase{{"Mirvane.exe", "mirvane.exe", "MIRVANE.EXE"}, true},
                                           InstanceCase{{"Mirvane.exe", "Mirvane.exe"}, false},
                                           InstanceCase{{"Mirvane.exe", "Old Mirvane.exe.bak"}, false}),
                         [](const ::testing::TestParamInfo<InstanceCase>& info) {
                           return case_name(joined(info.param.images));
                         });

// Start/stop ---------------------------------------------------------------------------------

TEST(StartStop, EachStartClearsTheBufferAndEachStopRemovesTheRemappingAtOnce) {
  LogCapture capture(LogLevel::Debug);
  AppRig rig(AppRigOptions().with_layout(0x401));
  rig.session.desktop.window("Adobe Photoshop");
  rig->start_or_stop();
  // The remapping is checked after a full tick, because the watchdog has to see the target window
  // first. The wait gives up after two seconds and returns false.
  ASSERT_TRUE(rig.tick());
  // This check and the next two asserts make sure there is a remapping, a hook and buffered text
  // to lose; otherwise the checks after the stop would hold for an engine that had never acted.
  ASSERT_TRUE(rig->engine.remap_keys_status.load());
  ASSERT_THAT(rig.session.desktop.hook().installed(), ::testing::Not(IsEmpty()));
  rig.session.desktop.type(U"سل");
  ASSERT_FALSE(rig->engine.snapshot().state.buffer.empty());

  // No tick follows this stop, so the hook has to be removed by the call itself and not by the
  // watchdog later.
  rig->start_or_stop();
  EXPECT_FALSE(rig->engine.running_status.load());
  EXPECT_FALSE(rig->engine.remap_keys_status.load());
  EXPECT_THAT(rig.session.desktop.hook().installed(), IsEmpty());
  // to_interact is the watchdog's; a stop leaves it.
  EXPECT_TRUE(rig->engine.to_interact.load());
  EXPECT_EQ(rig.window().status_text, "Stopped");
  EXPECT_FALSE(rig.window().button_on);
  EXPECT_EQ(rig.tray().state().image, "off.ico");
  EXPECT_EQ(rig.tray().state().title, "Stopped");
  // The stop keeps the typed text in the buffer; the next start is what clears it.
  EXPECT_FALSE(rig->engine.snapshot().state.buffer.empty());

  rig->start_or_stop();
  EXPECT_TRUE(rig->engine.snapshot().state.buffer.empty());
  // Three toggles have run, start, stop, start, and the line is logged twice: it belongs to the
  // starts, although its text names both.
  EXPECT_EQ(capture.count("Clear buffer after start/stop"), 2u);
  EXPECT_EQ(rig.window().status_text, "Running");
  EXPECT_TRUE(rig.window().button_on);
  EXPECT_EQ(rig.tray().state().image, "on.ico");
}

// The program's own windows --------------------------------------------------------------------

// Its dialogs are real edits and buttons: typed right-to-left text must land as typed, and Enter
// must reach them, in either mode and whatever the apps list holds.
TEST(OwnWindows, TheEngineLeavesThemAloneAndActsAgainInTheNextForeignWindow) {
  for (const int all_apps : {0, 1}) {
    SCOPED_TRACE(all_apps ? "all apps" : "specific apps");
    AppRig rig(AppRigOptions().with_layout(0x40d));
    rig->settings.interact_all_apps = all_apps;
    // "photoshop" is found inside the title "Adobe Photoshop" whatever the case, so the foreign
    // window is a target in the specific mode too. Since "apps list" matches the dialog in the
    // same way, only its being the program's own window can keep the engine away.
    rig->lists.apps_to_interact.set({"photoshop", "apps list"});  // the second one names our dialog
    SimDesktop& desktop = rig.session.desktop;
    desktop.window("Adobe Photoshop");
    rig->start_or_stop();
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(rig->engine.to_interact.load());

    desktop.window("Apps List");
    // Marks the window now in front as the program's own. The test does not undo this before the
    // foreign window returns below, so bringing another window to the front has to end it.
    desktop.desktop().set_own(true);
    ASSERT_TRUE(rig.tick());
    EXPECT_FALSE(rig->engine.to_interact.load());
    EXPECT_FALSE(rig->engine.remap_keys_status.load());
    EXPECT_THAT(desktop.hook().installed(), IsEmpty());
    // Remembers where the trace stands, so that the loop below judges just the events caused by
    // this typing.
    const std::size_t from = desktop.desktop().trace_size();
    desktop.type(U"\u05e9\u05dc\u05d5\u05dd\n");
    EXPECT_EQ(desktop.show().text, U"\u05e9\u05dc\u05d5\u05dd\n") << "logical order, Enter kept";
    // An event from a source other than the user would mean that the engine had replaced or added
    // a key, even if the final text came out right.
    for (const TraceEvent& e : desktop.desktop().trace(from)) EXPECT_STREQ(trace_source_name(e.from), "user") << e.key;

    desktop.window("Adobe Photoshop");
    ASSERT_TRUE(rig.tick());
    EXPECT_TRUE(rig->engine.to_interact.load());
    EXPECT_TRUE(rig->engine.remap_keys_status.load());
  }
}

TEST(StartStop, TheHotkeyTogglesLikeTheButton) {
  AppRig rig;
  // No tick is needed here: the hotkey and the button change the running state directly, and the
  // rig starts out stopped.
  rig.session.desktop.key("ctrl+shift+alt");
  EXPECT_TRUE(rig->engine.running_status.load());
  rig.session.main_window.press_button();
  EXPECT_FALSE(rig->engine.running_status.load());
}

TEST(StartStop, TogglesFromTwoThreadsAtOnceNeverLeaveTheIndicatorsBehind) {
  AppRig rig;
  constexpr int kToggles = 3000;
  // A start line for the two threads: each counts itself in and spins until both are there.
  // Without it, one could finish its toggles before the other began, and nothing would overlap.
  std::atomic<int> ready{0};
  auto toggler = [&] {
    ++ready;
    while (ready.load() < 2) {
    }
    // Each thread toggles 3000 times, 6000 in all, so the state returns to stopped. If the flag
    // and the indicators were not changed as one step, a late "Running" from one thread could
    // overwrite the other's "Stopped".
    for (int i = 0; i < kToggles; ++i) rig->start_or_stop();
  };
  std::thread a(toggler), b(toggler);
  a.join();
  b.join();
  // An even number of indivisible toggles ends stopped, with every indicator agreeing.
  EXPECT_FALSE(rig->engine.running_status.load());
  EXPECT_EQ(rig.window().status_text, "Stopped");
  EXPECT_FALSE(rig.window().button_on);
  EXPECT_EQ(rig.tray().state().title, "Stopped");
  EXPECT_EQ(rig.tray().state().image, "off.ico");
}

// Exit ---------------------------------------------------------------------------------------

TEST(Exit, WithDebugModeShowsTheNoticeThenStopsEverything) {
  AppRig rig(AppRigOptions().with_config(R"({"debug_mode": 1})"));
  // Read before the exit, to compare with the path the notice shows.
  const std::optional<std::string> path = rig->debug_logging.debug_log_path();
  ASSERT_TRUE(path.has_value());
  rig->exit();
  const auto boxes = rig.session.desktop.message_boxes().shown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].error);
  EXPECT_EQ(boxes[0].title, "Debug Mode — Mirvane");
  EXPECT_EQ(boxes[0].text, "Debug log saved to:\n" + *path);
  EXPECT_TRUE(rig.tray().state().stopped);
  EXPECT_FALSE(rig.session.desktop.mouse().running());
  EXPECT_TRUE(rig->exit_app.load());
  EXPECT_TRUE(rig.window().quit);
  EXPECT_TRUE(rig->exited());
}

TEST(Exit, DebugModeSwitchedOffBeforeExitShowsNoNotice) {
  AppRig rig(AppRigOptions().with_config(R"({"debug_mode": 1})"));
  // The log was opened at start-up, so this shows that the notice depends on the mode at the time
  // of exit and not on the mode the program started with.
  rig.ui().menus.toggle_debug_mode();
  rig->exit();
  EXPECT_THAT(rig.session.desktop.message_boxes().shown(), IsEmpty());
  EXPECT_TRUE(rig->exited());
}

TEST(Exit, TheWindowsCloseBoxExits) {
  AppRig rig;
  rig.session.main_window.close_box();
  EXPECT_TRUE(rig->exited());
  // The close box ends the program rather than hiding its window.
  EXPECT_FALSE(rig.window().minimized);
}

// A tray icon whose first `failing_stops` stops fail; `on_stop` runs at every stop.
class FailingTray final : public TrayIcon {
 public:
  // With the default of 1 the first stop throws and the second succeeds; 0 gives an icon that does
  // not fail.
  explicit FailingTray(int failing_stops = 1) : failing_stops_(failing_stops) {}
  void run(std::string, std::filesystem::path, std::string, Menu) override {}
  void set_image(const std::filesystem::path&) override {}
  void set_title(std::string_view) override {}
  void update_menu() override {}
  void stop() override {
    // Runs before the throw, so a failing stop is observed too.
    if (on_stop) on_stop();
    // The counter goes up even when the stop throws. With failing_stops_ at 1, the first call
    // compares 0 < 1 and throws, the second compares 1 < 1 and returns.
    if (stops_++ < failing_stops_) throw std::runtime_error("tray icon cannot be removed");
  }
  std::function<void()> on_stop;
  int stops_ = 0;

 private:
  int failing_stops_;
};

// The tray icon's thread can take seconds to end (Wine, under load): a watchdog tick then must
// not replace the process the user is ending.
TEST(Exit, IsFinalBeforeTheTrayIconStops) {
  // Declared before the rig so that it outlives the Application, which uses it by reference.
  FailingTray tray(0);
  AppRig rig(AppRigOptions().with_tray(tray));
  // Stays empty if the icon is not stopped at all, which the comparison below tells apart from a
  // stop that saw false.
  std::optional<bool> final_at_stop;
  tray.on_stop = [&] { final_at_stop = rig->exit_app.load(); };
  rig->exit();
  EXPECT_EQ(final_at_stop, std::optional<bool>(true));
  EXPECT_TRUE(rig->exited());
}

TEST(Exit, AFailingStepLogsAndRunsTheFallback) {
  LogCapture capture;
  FailingTray tray;
  AppRig rig(AppRigOptions().with_tray(tray));
  rig->exit();
  EXPECT_TRUE(capture.contains("tray icon cannot be removed"));
  // The first stop threw, and the fallback stopped the icon again, this time with success.
  EXPECT_EQ(tray.stops_, 2);
  EXPECT_FALSE(rig.session.desktop.mouse().running());
  EXPECT_TRUE(rig->exit_app.load());
  // Destroyed without quit is the mark of the fallback; an exit without a failure sets quit, as
  // the debug mode test above checks.
  EXPECT_TRUE(rig.window().destroyed);
  EXPECT_FALSE(rig.window().quit);
}

TEST(Exit, TheWatchdogEndsAfterExit) {
  LogCapture capture(LogLevel::Debug);
  AppRig rig;
  rig->exit();
  // Gives the watchdog simulated time to wake, notice the exit and log its end.
  rig.session.desktop.advance(std::chrono::seconds(1));
  EXPECT_TRUE(capture.contains("app watchdog exit"));
}

}  // namespace
}  // namespace mirvane::testing

namespace mirvane::testing {
namespace {

// The portable folder as the zip lays it out: the settings only under factory/config. A start
// copies each missing one into config/ and leaves the user's own files as they are.
TEST(PortableFolder, StartCopiesMissingSettingsFromTheFactoryFolderAndKeepsTheUsers) {
  const std::string users_apps = "My editor\r\n";
  AppRig rig(AppRigOptions().with_damage([&](const std::filesystem::path& data) {
    // The parent folder has to exist before the rename, which does not create it.
    std::filesystem::create_directories(data / "factory");
    std::filesystem::rename(data / "config", data / "factory" / "config");
    // The rename has just moved config/ away, so this makes the user's file the only one in it
    // when the program starts.
    write_bytes(data / "config" / "apps_list.txt", users_apps);
  }));
  for (const char* name : {"configuration.json", "special_char_con_write.txt"})
    EXPECT_EQ(read_bytes(rig.data / "config" / name), read_bytes(rig.data / "factory" / "config" / name)) << name;
  EXPECT_EQ(read_bytes(rig.data / "config" / "apps_list.txt"), users_apps);
  // The list is held in lower case and without the line end, so "My editor\r\n" becomes "my
  // editor".
  EXPECT_EQ(*rig->lists.apps_to_interact.get(), std::vector<std::string>{"my editor"});
  EXPECT_EQ(rig.settings().saved_fix_numbers, 1);  // the copied configuration loaded
  EXPECT_THAT(rig.session.desktop.message_boxes().shown(), IsEmpty());
}

}  // namespace
}  // namespace mirvane::testing

namespace mirvane::testing {
namespace {

// The Linux package's layout: the data directory read-only with the settings only under
// factory/config, the settings in a folder of the user's that does not exist yet. The first
// start copies them there; a later start over a new data directory (an upgrade) keeps the
// user's changes and adds only what is missing.
TEST(SettingsFolder, FirstStartCopiesTheFactoryFilesAndLaterStartsKeepTheUsers) {
  // Outlives both rigs below, each of which has a data directory of its own; the settings folder
  // in here is all they share.
  TempDir home;
  const std::filesystem::path config = home / ".config" / "mirvane";
  const auto packaged = [](const std::filesystem::path& data) {
    std::filesystem::create_directories(data / "factory");
    std::filesystem::rename(data / "config", data / "factory" / "config");
  };
  {
    // Lives in its own block, so the first run has fully ended before the files are edited below.
    AppRig rig(AppRigOptions().with_damage(packaged).with_config_dir(config));
    for (const char* name : {"configuration.json", "apps_list.txt", "special_char_con_write.txt"})
      EXPECT_EQ(read_bytes(config / name), read_bytes(rig.data / "factory" / "config" / name)) << name;
    // With a separate settings folder, the data directory must not get a config/ of its own.
    EXPECT_FALSE(std::filesystem::exists(rig.data / "config"));
  }
  write_bytes(config / "apps_list.txt", "My editor\r\n");
  // Stands for a settings file that a later package brings and the user's folder lacks.
  std::filesystem::remove(config / "special_char_con_write.txt");
  AppRig upgraded(AppRigOptions().with_damage(packaged).with_config_dir(config));
  EXPECT_EQ(read_bytes(config / "apps_list.txt"), "My editor\r\n");
  // The user's edited list is also the one in use, not just left untouched on disk.
  EXPECT_EQ(*upgraded->lists.apps_to_interact.get(), std::vector<std::string>{"my editor"});
  EXPECT_EQ(read_bytes(config / "special_char_con_write.txt"),
            read_bytes(upgraded.data / "factory" / "config" / "special_char_con_write.txt"));
  EXPECT_THAT(upgraded.session.desktop.message_boxes().shown(), IsEmpty());
}

}  // namespace
}  // namespace mirvane::testing
