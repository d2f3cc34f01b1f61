#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/application_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The installed configuration: always on top saved 0, the three fixes 1, auto line break 0.
class UiTest : public ::testing::Test {
 protected:
  // Must stay the first member: the three references below are bound to parts of it, and members
  // are initialized in the order they are declared.
  AppRig rig;
  UserInterface& ui = rig.ui();
  Settings& st = rig.settings();
  TrayFlags& tray = rig.tray_flags();

  // The rig gives an optional; an empty one counts as no tick.
  bool tray_tick(const char* label) { return rig.tray().check(label).value_or(false); }
  bool options_tick(const char* label) {
    for (const auto& [name, on] : rig.session.main_window.checks("Options"))
      if (name == label) return on;
    // A label that the Options menu does not list reads as unticked, as in tray_tick.
    return false;
  }
};

// Main window, Options menu and tray -----------------------------------------------------------

TEST_F(UiTest, AlwaysOnTopSavedAsZeroStartsTopmostUntilChanged) {
  // The saved 0 leaves both ticks off, yet the window starts topmost. So the first choice below
  // turns the option on with no visible change to the window, and it takes the second to remove
  // topmost.
  EXPECT_TRUE(rig.window().topmost);
  EXPECT_FALSE(options_tick("Always on top"));
  EXPECT_FALSE(tray_tick("Always on top"));
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Always on top"));
  EXPECT_TRUE(rig.window().topmost);
  EXPECT_TRUE(tray_tick("Always on top"));
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Always on top"));
  EXPECT_FALSE(rig.window().topmost);
  EXPECT_FALSE(tray_tick("Always on top"));
}

// About takes topmost away while it is open, and its close sets it from always_on_top, not from
// how the window was before. With the setting off, the window that started topmost therefore stays
// lowered.
TEST_F(UiTest, AboutRemovesTopmostAndRestoresItOnlyFromTheSetting) {
  st.always_on_top = false;
  ui.about.open();
  EXPECT_FALSE(rig.window().topmost);
  ui.about.close();
  EXPECT_FALSE(rig.window().topmost);
  st.always_on_top = true;
  ui.about.open();
  ui.about.close();
  EXPECT_TRUE(rig.window().topmost);
}

// The whole text of the configuration is compared, so a write to any member would show, not just
// one to the three fixes.
TEST_F(UiTest, OptionsFixEntryMovesTheTrayTickAndSavesNothing) {
  const std::string before = rig.config_text();
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Fix numbers"));
  // The fixes start on, so a single choice turns the live flag off, and the tray's tick goes with
  // it.
  EXPECT_FALSE(st.interact_with_numbers_continuous_writing.load());
  EXPECT_FALSE(tray_tick("Fix numbers"));
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Fix special characters"));
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Fix non right-to-left language"));
  EXPECT_FALSE(tray.fix_after_special_characters_state.load());
  EXPECT_FALSE(tray.fix_after_non_right_to_left_language_state.load());
  EXPECT_EQ(rig.config_text(), before);
}

// The reverse direction of the test above: the choice is made in the tray and read back in the
// Options menu. Two choices bring both ticks back to on.
TEST_F(UiTest, TrayFixEntryShowsInTheOptionsMenuAndTwiceRestores) {
  const std::string before = rig.config_text();
  ASSERT_TRUE(rig.tray().choose("Fix numbers"));
  EXPECT_FALSE(options_tick("Fix numbers"));
  EXPECT_FALSE(tray_tick("Fix numbers"));
  ASSERT_TRUE(rig.tray().choose("Fix numbers"));
  EXPECT_TRUE(options_tick("Fix numbers"));
  EXPECT_TRUE(tray_tick("Fix numbers"));
  EXPECT_EQ(rig.config_text(), before);
}

TEST_F(UiTest, TrayToggleWhoseTickDisagreesFlipsTheSettingAndKeepsTheTick) {
  // After More options closes, the tray shows the saved default (off) while the live flag is on.
  ui.more_options.open();
  // Changes the saved default alone. Closing the dialog copies it to the tray's tick and leaves
  // the live flag on, which gives the disagreement this test needs.
  st.saved_fix_numbers = 0;
  ui.more_options.close();
  ASSERT_TRUE(st.interact_with_numbers_continuous_writing.load());
  ASSERT_FALSE(tray_tick("Fix numbers"));
  // The live flag is inverted, on to off, and not set from the tick. The tick was off already and
  // stays off, so the two agree again afterwards.
  ASSERT_TRUE(rig.tray().choose("Fix numbers"));
  EXPECT_FALSE(st.interact_with_numbers_continuous_writing.load());
  EXPECT_FALSE(tray_tick("Fix numbers"));
}

// The same split between default and live flag, for always on top. Closing with a default of 0
// unticks the tray, but the window is still topmost because always_on_top is still true; the tray
// entry then flips that flag and the window follows.
TEST_F(UiTest, MoreOptionsDefaultAlwaysOnTopOffThenTrayRemovesTopmost) {
  st.always_on_top = true;
  ui.more_options.open();
  st.saved_always_on_top = 0;
  ui.more_options.close();
  EXPECT_FALSE(tray_tick("Always on top"));
  EXPECT_TRUE(rig.window().topmost);
  ASSERT_TRUE(rig.tray().choose("Always on top"));
  EXPECT_FALSE(st.always_on_top.load());
  EXPECT_FALSE(rig.window().topmost);
  EXPECT_FALSE(tray_tick("Always on top"));
}

TEST_F(UiTest, HideAndShowHide) {
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Hide"));
  // Chosen a second time to show that Hide is no toggle: the window stays minimized. The tray icon
  // below does toggle, restoring on the first click and minimizing on the second.
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Hide"));
  EXPECT_TRUE(rig.window().minimized);
  ASSERT_TRUE(rig.tray().click_icon());
  EXPECT_FALSE(rig.window().minimized);
  ASSERT_TRUE(rig.tray().click_icon());
  EXPECT_TRUE(rig.window().minimized);
}

TEST_F(UiTest, TrayStartStopAndExitEntries) {
  ASSERT_TRUE(rig.tray().choose("Start/Stop (Ctrl+Shift+Alt)"));
  EXPECT_EQ(rig.tray().state().title, "Running");
  // Exit has to end both the application and the tray icon, so each is checked.
  ASSERT_TRUE(rig.tray().choose("Exit"));
  EXPECT_TRUE(rig->exited());
  EXPECT_TRUE(rig.tray().state().stopped);
}

// Unlike the fix entries, Debug Mode is written to the configuration at once, as 1 or 0. It is
// switched on from the tray and off from the Options menu, so each menu is seen to update the tick
// of the other.
TEST_F(UiTest, DebugModeTogglesKeepBothTicksInStepAndSaveTheChoice) {
  ASSERT_TRUE(rig.tray().choose("Debug Mode"));
  EXPECT_TRUE(st.debug_mode.load());
  EXPECT_TRUE(options_tick("Debug Mode"));
  // A log path exists just while the mode is on; it is gone again after the second toggle.
  EXPECT_TRUE(rig->debug_logging.debug_log_path().has_value());
  EXPECT_EQ(rig.config()["debug_mode"], 1);

  ASSERT_TRUE(rig.session.main_window.choose("Options", "Debug Mode"));
  EXPECT_FALSE(st.debug_mode.load());
  EXPECT_FALSE(tray_tick("Debug Mode"));
  EXPECT_FALSE(rig->debug_logging.debug_log_path().has_value());
  EXPECT_EQ(rig.config()["debug_mode"], 0);
}

// Auto line break ------------------------------------------------------------------------------

TEST_F(UiTest, TickingAutoLineBreakOpensTheDialogAndCloseSavesTheLengthAsText) {
  // The dialog opens with the saved length of 50 and takes topmost from the window while it is up.
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Auto line break (Copy/Paste)"));
  ASSERT_TRUE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_EQ(ui.widgets().auto_line_break_spinbox, "50");
  EXPECT_FALSE(rig.window().topmost);
  // The Options entry leaves the tray's tick as it was, until Close.
  EXPECT_FALSE(tray_tick("Auto line break (Copy/Paste)"));
  // The spinbox holds text. Saving writes that text as it is, so the file gets the string "1500",
  // while the setting in memory holds the number 1500. A JSON string and a JSON number do not
  // compare equal, so the type matters in the check on the file.
  ui.auto_line_break.set_spinbox("1500");
  ui.auto_line_break.save_and_close();
  EXPECT_FALSE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_TRUE(tray_tick("Auto line break (Copy/Paste)"));
  EXPECT_EQ(rig.config()["line_break_spinbox_value"], "1500");
  EXPECT_EQ(st.auto_line_break_spinbox_value.get()->number, 1500);
  // Topmost again from always_on_top (saved 0).
  EXPECT_FALSE(rig.window().topmost);
}

// close() is the way out through the close box, as against save_and_close(): the new length counts
// for this session, 120 in memory, while the file keeps the number 50.
TEST_F(UiTest, AutoLineBreakCloseBoxKeepsTheLengthWithoutSavingIt) {
  st.auto_line_break = true;
  ui.auto_line_break.open_if_on();
  ui.auto_line_break.set_spinbox("120");
  ui.auto_line_break.close();
  EXPECT_FALSE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_EQ(st.auto_line_break_spinbox_value.get()->number, 120);
  EXPECT_EQ(rig.config()["line_break_spinbox_value"], 50);
}

TEST_F(UiTest, AutoLineBreakWithTextThatIsNoNumberStaysOpen) {
  LogCapture capture(LogLevel::Debug);
  st.auto_line_break = true;
  ui.auto_line_break.open_if_on();
  ui.auto_line_break.set_spinbox("abc");
  ui.auto_line_break.save_and_close();
  EXPECT_TRUE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_TRUE(capture.contains("abc"));
  // Close has saved the text already.
  EXPECT_EQ(rig.config()["line_break_spinbox_value"], "abc");
  ui.auto_line_break.set_spinbox("70");
  capture.clear();
  ui.auto_line_break.close();
  EXPECT_FALSE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_THAT(capture.messages(), ElementsAre("Line length: 70"));
}

TEST_F(UiTest, UntickingTheDialogsCheckThenCloseClearsTheTrayTick) {
  st.auto_line_break = true;
  ui.auto_line_break.open_if_on();
  st.auto_line_break = false;  // the dialog's own check button
  // Save and close brings the tray's tick in line with the option as it stands then: on in the
  // first test of this group, off here.
  ui.auto_line_break.save_and_close();
  EXPECT_FALSE(tray_tick("Auto line break (Copy/Paste)"));
}

// The tray entry does more than the Options entry: it ticks the tray at once and converts the
// clipboard again with the option now on.
TEST_F(UiTest, TrayAutoLineBreakOpensTheDialogAndRebuildsTheClipboard) {
  std::u16string words;
  // Each pass adds four letters and a space, so the text has 100 characters and cannot fit one
  // line of 50.
  for (int i = 0; i < 20; ++i) words += u"\u05e9\u05dc\u05d5\u05dd ";
  rig.session.desktop.copy(words);
  ASSERT_TRUE(rig.tray().choose("Auto line break (Copy/Paste)"));
  EXPECT_TRUE(st.auto_line_break.load());
  EXPECT_TRUE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_TRUE(tray_tick("Auto line break (Copy/Paste)"));
  // Wrapped at the length in force (50) before the dialog is touched.
  const std::optional<std::u16string> now = rig.session.desktop.clipboard().text();
  // Asserted, not expected, since the next line dereferences the optional.
  ASSERT_TRUE(now.has_value());
  EXPECT_NE(now->find(u'\n'), std::u16string::npos);
}

// The dialog is open already, so the tray entry turns the option on but opens no second dialog,
// and the tick stays off although the option is now on.
TEST_F(UiTest, TrayAutoLineBreakWhileTheDialogIsOpenAndTheOptionOffShowsNoTick) {
  st.auto_line_break = true;
  ui.auto_line_break.open_if_on();
  st.auto_line_break = false;
  ASSERT_TRUE(rig.tray().choose("Auto line break (Copy/Paste)"));
  EXPECT_TRUE(st.auto_line_break.load());
  EXPECT_FALSE(tray_tick("Auto line break (Copy/Paste)"));
  EXPECT_EQ(rig.session.dialogs.opened(DialogKind::auto_line_break), 1);
}

TEST_F(UiTest, UntickingAutoLineBreakOpensNoDialog) {
  st.auto_line_break = true;
  // Starts the tick as on, so that the unticked state expected at the end is a change made by the
  // choice.
  tray.auto_line_break_copy_paste_state = true;
  ASSERT_TRUE(rig.session.main_window.choose("Options", "Auto line break (Copy/Paste)"));
  EXPECT_FALSE(ui.is_open(DialogKind::auto_line_break));
  EXPECT_FALSE(tray_tick("Auto line break (Copy/Paste)"));
}

// About ----------------------------------------------------------------------------------------

TEST_F(UiTest, AboutOpensOnceWithTheVersionAndTheThreeLinks) {
  // The second call finds the dialog open and does nothing, so the count of openings stays at 1.
  ui.about.open();
  ui.about.open();
  EXPECT_EQ(rig.session.dialogs.opened(DialogKind::about), 1);
  // The project's version, as the dialog must show it.
  EXPECT_EQ(ui.widgets().about_version_label, "\nMirvane\n\nVersion: 4.0\n");
  EXPECT_THAT(ui.widgets().about_links,
              ElementsAre("https://mirvane.app/", "https://mirvane.app/support", "https://mirvane.app/tutorial/"));
}

// The scheme decides first, whatever its case: HTTP passes as http does. File, script and settings
// addresses and one without a scheme are refused, and so is an https address that holds a quote
// and spaces.
TEST_F(UiTest, CallbackOpensOnlyWebAddresses) {
  LogCapture capture;
  for (const char* url : {"https://mirvane.app/support", "HTTP://example.org/a?b=c"}) ui.about.open_web_address(url);
  for (const char* url : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "mirvane.app",
                          "https://x.org/\" --new-window", "ms-settings:"})
    ui.about.open_web_address(url);
  EXPECT_THAT(rig.session.desktop.browser().opened(),
              ElementsAre("https://mirvane.app/support", "HTTP://example.org/a?b=c"));
  // One refusal is logged for each of the five addresses in the second loop, so none is dropped
  // silently.
  EXPECT_EQ(capture.count("Refused to open"), 5u);
}

// More options ---------------------------------------------------------------------------------

TEST_F(UiTest, MoreOptionsOpensOnceAndShowsTheSettings) {
  // Values that differ from the factory ones, so the widgets checked below must have been filled
  // from the settings and not left at their defaults.
  st.textpic_dpi = 150;
  st.textpic_bg_transparent = 0;
  st.textpic_align = 1;
  ui.more_options.open();
  ui.more_options.open();
  // A third attempt, this time by the tray; the dialog is still opened once.
  ASSERT_TRUE(rig.tray().choose("More options"));
  EXPECT_EQ(rig.session.dialogs.opened(DialogKind::more_options), 1);
  EXPECT_FALSE(rig.window().topmost);
  const DialogWidgets& w = ui.widgets();
  EXPECT_EQ(w.font_combobox, "David");
  EXPECT_EQ(w.font_size_spinbox, "24");
  // The list has two resolutions, so the stored 150 is shown as the second entry, the one that is
  // saved as 300.
  EXPECT_EQ(w.resolution_combobox, 1);
  EXPECT_EQ(w.background_combobox, 1);
  EXPECT_EQ(w.alignment_combobox, 1);
  EXPECT_TRUE(w.apps_list_button_enabled);
  EXPECT_EQ(w.special_characters_entry.size(), ListFiles::default_special_characters().size());
  // A resolution stored as anything but 96 is saved as 300.
  ui.more_options.close();
  EXPECT_EQ(st.textpic_dpi.load(), 300);
  EXPECT_EQ(rig.config()["textpic_dpi"], 300);
}

TEST_F(UiTest, MoreOptionsCloseSavesTheSeventeenMembersAndTheSpecialCharacters) {
  rig.session.desktop.window("dummy");
  // Replaces the file with two members after the settings were loaded. Close has to merge into it:
  // debug_mode is not its own and must survive, while always_on_top goes from 1 to the 0 held in
  // memory.
  write_bytes(rig.config_path(), R"({"debug_mode": 1, "always_on_top": 1})");
  ui.more_options.open();
  st.start_in_running_mode = 1;
  ui.more_options.radio_optimize_for_kurdish_down();
  ui.more_options.set_font_combobox("Frank Ruehl");
  ui.more_options.set_alignment_combobox(0);
  // A repeated character and a space, to show that the list is neither reduced to distinct
  // characters nor trimmed.
  ui.more_options.set_special_characters_entry(U"(( ");
  ui.more_options.close();

  // The ordered JSON type keeps the members as the file has them. The two that were there stay in
  // front and the other sixteen follow, which makes eighteen keys, seventeen of them written by
  // this Close. The line length is not among them, as its own dialog saves it.
  const nlohmann::ordered_json c = rig.config();
  std::vector<std::string> keys;
  for (const auto& [key, value] : c.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("debug_mode", "always_on_top", "start_in_running", "start_minimized", "fix_numbers",
                                "fix_special_characters", "fix_non_right_to_left_language", "auto_line_break",
                                "optimize_for_arabic", "interact_all_apps", "tashkeel_in_copy_paste",
                                "tashkeel_in_continuous_writing", "textpic_enabled", "textpic_font", "textpic_size",
                                "textpic_dpi", "textpic_bg_transparent", "textpic_align"));
  EXPECT_EQ(c["always_on_top"], 0);
  EXPECT_EQ(c["start_in_running"], 1);
  EXPECT_EQ(c["optimize_for_arabic"], 0);
  EXPECT_EQ(c["textpic_font"], "Frank Ruehl");
  EXPECT_EQ(c["textpic_align"], 0);
  // The Kurdish radio button also switches the folder that the shaping profile comes from.
  EXPECT_EQ(*st.reshaper_config_file_dir.get(), "/kconfig/");
  // One decimal code point to a line, each ended by CR LF: 40 for each parenthesis and 32 for the
  // space.
  EXPECT_EQ(read_bytes(rig.data / "config" / "special_char_con_write.txt"), "40\r\n40\r\n32\r\n");
  EXPECT_FALSE(ui.is_open(DialogKind::more_options));
  // A closed dialog must give up its grab on the input, or the main window would stay blocked.
  EXPECT_THAT(ui.grabs(), IsEmpty());
}

// Close works in steps, and the bad font size stops it after the tray flags are set but before the
// file is written and the menu rebuilt. The test checks both sides of that point.
TEST_F(UiTest, FontSizeThatIsNoNumberKeepsTheDialogOpenAndSavesNothing) {
  LogCapture capture;
  const std::string before = rig.config_text();
  ui.more_options.open();
  st.saved_fix_numbers = 0;
  ui.more_options.set_font_size_spinbox("big");
  // Taken just before Close, so that rebuilds made earlier, such as at start, do not count.
  const int rebuilds = rig.tray().state().rebuilds;
  ui.more_options.close();
  EXPECT_TRUE(ui.is_open(DialogKind::more_options));
  EXPECT_TRUE(capture.contains("big"));
  EXPECT_EQ(rig.config_text(), before);
  // Step 1 took effect; the tray menu was not rebuilt.
  EXPECT_FALSE(tray.fix_after_numbers_state.load());
  EXPECT_EQ(rig.tray().state().rebuilds, rebuilds);

  // A valid size reaches textpic_size as soon as it is typed. The Close that follows then
  // completes and also saves the Fix numbers default changed before the failed attempt.
  ui.more_options.set_font_size_spinbox("30");
  EXPECT_EQ(st.textpic_size.load(), 30);
  ui.more_options.close();
  EXPECT_FALSE(ui.is_open(DialogKind::more_options));
  EXPECT_EQ(rig.config()["textpic_size"], 30);
  EXPECT_EQ(rig.config()["fix_numbers"], 0);
}

TEST_F(UiTest, AbsentSpecialCharacterListOpensEmptyAndSavesEmpty) {
  LogCapture capture;
  // An absent list, unlike an empty one, is logged when the dialog opens. Close then writes what
  // the entry shows, so the file ends up empty.
  rig->lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
  ui.more_options.open();
  EXPECT_TRUE(ui.widgets().special_characters_entry.empty());
  EXPECT_TRUE(capture.contains("special characters"));
  ui.more_options.close();
  EXPECT_EQ(read_bytes(rig.data / "config" / "special_char_con_write.txt"), "");
}

TEST_F(UiTest, AllAppsRadioDisablesTheAppsListButtonAtOnce) {
  ui.more_options.open();
  ui.more_options.radio_all_apps_left_down();
  EXPECT_EQ(st.interact_all_apps.load(), 1);
  EXPECT_EQ(st.interact_with_specific_apps.load(), 0);
  // Read from the view itself while the dialog is still open, so the button must have been
  // refreshed without a close.
  EXPECT_FALSE(rig.session.dialogs.shown(DialogKind::more_options)->apps_list_button_enabled);
  // The disabled button is backed by the action: a direct call to open the list is refused as
  // well, until the other radio button is chosen.
  ui.apps_list.open();
  EXPECT_FALSE(ui.is_open(DialogKind::apps_list));
  ui.more_options.radio_specific_apps_left_down();
  EXPECT_TRUE(ui.widgets().apps_list_button_enabled);
  ui.apps_list.open();
  EXPECT_TRUE(ui.is_open(DialogKind::apps_list));
}

// Every value is moved off its factory setting first, so each one checked afterwards must have
// been put back by the reset.
TEST_F(UiTest, ResetAndSaveReopensWithFactoryValuesWhileLiveFlagsStay) {
  ui.more_options.open();
  ui.more_options.radio_all_apps_left_down();
  st.tashkeel_in_copy_paste = 1;
  st.textpic_enabled = 1;
  ui.more_options.set_font_size_spinbox("40");
  ui.more_options.set_special_characters_entry(U"x");
  // A live flag, not a saved default: the reset must leave it alone.
  st.interact_with_numbers_continuous_writing = false;
  ui.more_options.reset_and_save();

  EXPECT_TRUE(ui.is_open(DialogKind::more_options));
  // The reset closes the dialog and opens it anew, which is why the count is 2 and the window is
  // still not topmost.
  EXPECT_EQ(rig.session.dialogs.opened(DialogKind::more_options), 2);
  EXPECT_FALSE(rig.window().topmost);
  const DialogWidgets& w = ui.widgets();
  EXPECT_EQ(w.font_size_spinbox, "24");
  EXPECT_EQ(w.resolution_combobox, 0);
  EXPECT_EQ(w.background_combobox, 0);
  EXPECT_EQ(w.alignment_combobox, 2);
  EXPECT_TRUE(w.apps_list_button_enabled);
  EXPECT_EQ(w.special_characters_entry.size(), ListFiles::default_special_characters().size());
  EXPECT_EQ(st.tashkeel_in_copy_paste.load(), 0);
  EXPECT_EQ(st.textpic_enabled.load(), 0);
  // The tray shows the factory Fix numbers, the live flag stays off.
  EXPECT_TRUE(tray_tick("Fix numbers"));
  EXPECT_FALSE(options_tick("Fix numbers"));
  EXPECT_FALSE(st.interact_with_numbers_continuous_writing.load());
  // The reset also saves: the file already holds the factory values while the dialog is open.
  EXPECT_EQ(rig.config()["fix_numbers"], 1);
  EXPECT_EQ(rig.config()["line_break_spinbox_value"], 50);
  EXPECT_EQ(rig.config()["interact_all_apps"], 0);
}

TEST_F(UiTest, ResetAfterAFailedCloseShowsTheFactoryFontSizeInTheOpenDialog) {
  ui.more_options.open();
  // A valid size first, so that the last good value, 30, differs from the factory 24 expected
  // after the reset. The text typed next is what makes the close inside reset_and_save() fail.
  ui.more_options.set_font_size_spinbox("30");
  ui.more_options.set_font_size_spinbox("big");
  ui.more_options.reset_and_save();
  // The close failed, so the dialog stayed open; the reset set textpic_size, which the spinbox
  // shows, and the next Close saves.
  ASSERT_TRUE(ui.is_open(DialogKind::more_options));
  EXPECT_EQ(st.textpic_size.load(), 24);
  EXPECT_EQ(rig.session.dialogs.shown(DialogKind::more_options)->font_size_spinbox, "24");
  ui.more_options.close();
  EXPECT_FALSE(ui.is_open(DialogKind::more_options));
  EXPECT_EQ(rig.config()["textpic_size"], 24);
}

// A choice in More options works without Close: the radio button changes the setting, and the
// engine reads it at its next tick. The window belongs to no listed application, so the first tick
// leaves to_interact off.
TEST(UiModes, AllAppsChosenInTheOpenDialogReachesTheEngineAtTheNextTick) {
  AppRig rig(AppRigOptions().with_layout(0x40d));
  rig.session.desktop.window("Notepad");
  rig->start_or_stop();
  ASSERT_TRUE(rig.tick());
  EXPECT_FALSE(rig->engine.to_interact.load());
  rig.ui().more_options.open();
  rig.ui().more_options.radio_all_apps_left_down();
  ASSERT_TRUE(rig.tick());
  EXPECT_TRUE(rig->engine.to_interact.load());
  EXPECT_TRUE(rig.ui().is_open(DialogKind::more_options));
}

TEST(UiModes, AnAppAddedInTheAppsListIsATargetAtTheNextTick) {
  AppRig rig(AppRigOptions().with_layout(0x40d));
  rig.session.desktop.window("Draw - My Editor 2");
  rig->start_or_stop();
  ASSERT_TRUE(rig.tick());
  EXPECT_FALSE(rig->engine.to_interact.load());
  rig.ui().more_options.open();
  rig.ui().apps_list.open();
  rig.ui().apps_list.open_insert_dialog();
  // Differs in case from the window title and is just a part of it, so the match has to ignore
  // case and accept a name found inside the title.
  rig.ui().apps_list.set_insert_entry("MY Editor");
  rig.ui().apps_list.add_inserted_row();
  // Closing the Apps List is enough to put the new row in force; More options is still open when
  // the next tick runs.
  rig.ui().apps_list.close();
  ASSERT_TRUE(rig.tick());
  EXPECT_TRUE(rig->engine.to_interact.load());
}

// Apps List ------------------------------------------------------------------------------------

TEST_F(UiTest, AppsListAddsDeletesAndSavesOnClose) {
  LogCapture capture;
  ui.more_options.open();
  ui.apps_list.open();
  ui.apps_list.open();
  EXPECT_EQ(rig.session.dialogs.opened(DialogKind::apps_list), 1);
  const std::size_t rows = ui.widgets().apps_list_rows.size();
  ASSERT_EQ(rows, ListFiles::default_apps().size());

  // With no selection the deletion is logged and the rows stay as they are.
  ui.apps_list.delete_selected_row();  // nothing selected
  EXPECT_TRUE(capture.contains("No application is selected"));
  EXPECT_EQ(ui.widgets().apps_list_rows.size(), rows);

  ui.apps_list.open_insert_dialog();
  ui.apps_list.set_insert_entry("  My Editor ");
  ui.apps_list.add_inserted_row();
  ui.apps_list.open_insert_dialog();
  ui.apps_list.set_insert_entry("ignored");
  ui.apps_list.cancel_insert();
  ui.apps_list.open_insert_dialog();
  ui.apps_list.add_inserted_row();  // an empty row
  // With n rows at the start, the two added make n + 2, the cancelled one adds none, and deleting
  // the first leaves n + 1. The new rows have therefore moved up to positions n - 1 and n.
  ui.apps_list.set_selection(0);
  ui.apps_list.delete_selected_row();
  ASSERT_EQ(ui.widgets().apps_list_rows.size(), rows + 1);
  EXPECT_EQ(ui.widgets().apps_list_rows[rows - 1], "  My Editor ");
  EXPECT_EQ(ui.widgets().apps_list_rows[rows], "");

  ui.apps_list.close();
  EXPECT_FALSE(ui.is_open(DialogKind::apps_list));
  const std::vector<std::string> apps = *rig->lists.apps_to_interact.get();
  // The list used for matching is in lower case and keeps the blanks around the name, while the
  // file checked next keeps the case as typed and stores the empty row as a blank line.
  EXPECT_NE(std::find(apps.begin(), apps.end(), "  my editor "), apps.end());
  EXPECT_THAT(*read_bytes(rig.data / "config" / "apps_list.txt"), HasSubstr("\r\n  My Editor \r\n\r\n"));

  // Reopened: trimmed, case kept, in the saved order.
  ui.apps_list.open();
  EXPECT_EQ(ui.widgets().apps_list_rows[rows - 1], "My Editor");
  // The first default was deleted above, so the second one now leads the list.
  EXPECT_EQ(ui.widgets().apps_list_rows.front(), ListFiles::default_apps()[1]);
}

TEST_F(UiTest, ClosingMoreOptionsTakesTheAppsListWithItUnsavedButReopenable) {
  const std::string before = *read_bytes(rig.data / "config" / "apps_list.txt");
  ui.more_options.open();
  ui.apps_list.open();
  ui.apps_list.open_insert_dialog();
  // Each nested dialog adds its grab after that of the one it was opened from, so the list runs
  // from the outermost to the innermost.
  EXPECT_THAT(ui.grabs(), ElementsAre(DialogKind::more_options, DialogKind::apps_list, DialogKind::insert));
  ui.more_options.close();
  EXPECT_FALSE(ui.is_open(DialogKind::apps_list));
  EXPECT_FALSE(ui.is_open(DialogKind::insert));
  // Checked in the view too, since a dialog forgotten there would stay on the screen although the
  // interface counts it as closed.
  EXPECT_FALSE(rig.session.dialogs.is_open(DialogKind::apps_list));
  EXPECT_EQ(*read_bytes(rig.data / "config" / "apps_list.txt"), before);
  // Being closed by its parent must also clear the record that the Apps List is open; otherwise
  // the rule that it opens once would refuse it here.
  ui.more_options.open();
  ui.apps_list.open();
  EXPECT_TRUE(ui.is_open(DialogKind::apps_list));
}

}  // namespace
}  // namespace mirvane::testing
