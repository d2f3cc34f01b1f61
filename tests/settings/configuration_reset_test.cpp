/*
 * Runs reset_settings on a SettingsFixture and checks what it leaves behind in the settings
 * fields, the tray flags, the config file text and the list of shaper profiles built. Each test
 * first calls change_everything, so a field that the reset skips keeps a value that gives it away.
 * The tests cover a reset that completes, one that finds no file, and one that stops at the shaper
 * rebuild. Together they fix the order of work: the file must be there before a field changes, and
 * the fields set before the rebuild keep their new values when it fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_fixture.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::SettingsFixture;

// Away from every reset value, with the live flags switched off from the menus.
void change_everything(SettingsFixture& f) {
  Settings& s = f.settings;
  s.tashkeel_in_copy_paste = 1;
  s.tashkeel_in_continuous_writing = 1;
  // The next four fields form two opposite pairs, all apps against specific apps and Arabic
  // against Kurdish. A reset has to turn both halves of a pair, although only interact_all_apps
  // and optimize_for_arabic have a member in the file.
  s.interact_all_apps = 1;
  s.interact_with_specific_apps = 0;
  s.optimize_for_arabic = 0;
  s.optimize_for_kurdish = 1;
  s.reshaper_config_file_dir.set("/kconfig/");
  s.start_in_running_mode = 1;
  s.start_minimized = 1;
  s.saved_always_on_top = 1;
  s.saved_fix_numbers = 0;
  s.saved_fix_special_characters = 0;
  s.saved_fix_non_right_to_left_language = 0;
  s.saved_auto_line_break = 1;
  s.textpic_enabled = 1;
  s.textpic_font.set("Arial");
  s.textpic_size = 30;
  s.textpic_dpi = 300;
  s.textpic_bg_transparent = 0;
  s.textpic_align = 0;
  // The reset brings the three saved_fix_ fields back to 1 while their live counterparts are false
  // here, so a reset that also copied them into the live flags would be noticed.
  s.always_on_top = false;
  s.interact_with_numbers_continuous_writing = false;
  s.interact_with_special_characters_continuous_writing = false;
  s.interact_with_non_right_to_left_language_continuous_writing = false;
  s.auto_line_break = false;
  // The reset writes 50 as the line length to the file, so 80 shows whether the live value was
  // left alone.
  s.auto_line_break_spinbox_value.set(LineLength{false, 80, ""});
  s.debug_mode = true;
  // Each tray flag gets the opposite of its reset value, so all five have to change.
  f.tray.always_on_top_state = true;
  f.tray.fix_after_numbers_state = false;
  f.tray.fix_after_special_characters_state = false;
  f.tray.fix_after_non_right_to_left_language_state = false;
  f.tray.auto_line_break_copy_paste_state = true;
}

TEST(ConfigurationResetTest, ResetsMembersAndFieldsAndKeepsLiveFlagsAndOtherMembers) {
  SettingsFixture f;
  // Two members hold values to be replaced in place, while debug_mode and the unknown "mine" must
  // come through with both value and position unchanged.
  f.write_config(R"({"debug_mode": 1, "textpic_font": "Arial", "fix_numbers": 0, "mine": "kept"})");
  change_everything(f);
  // A counter instead of a bool, so that a second refresh would also fail the test.
  int menu_updates = 0;
  LogCapture log;
  f.config.reset_settings([&] {
    ++menu_updates;
    EXPECT_FALSE(f.tray.always_on_top_state);  // the tray flags are set before the menu is refreshed
  });
  EXPECT_THAT(log.messages(), IsEmpty());
  EXPECT_EQ(menu_updates, 1);
  // Members in the order read, then the new ones in the order the reset sets them.
  EXPECT_EQ(f.config_text(),
            R"({"debug_mode": 1, "textpic_font": "David", "fix_numbers": 1, "mine": "kept", )"
            R"("tashkeel_in_copy_paste": 0, "tashkeel_in_continuous_writing": 0, "interact_all_apps": 0, )"
            R"("optimize_for_arabic": 1, "start_in_running": 0, "start_minimized": 0, "always_on_top": 0, )"
            R"("fix_special_characters": 1, "fix_non_right_to_left_language": 1, "auto_line_break": 0, )"
            R"("line_break_spinbox_value": 50, "textpic_enabled": 0, "textpic_size": 24, "textpic_dpi": 96, )"
            R"("textpic_bg_transparent": 1, "textpic_align": 2})");
  // Both profiles come from aconfig although the directory was /kconfig/ before the call, so the
  // switch to Arabic happens ahead of the rebuild. The comparison includes the order: copy-paste
  // first, then default.
  EXPECT_EQ(f.built_profiles, (std::vector<std::string>{"aconfig/copy-paste-config.ini", "aconfig/default-config.ini"}));

  const Settings& s = f.settings;
  EXPECT_EQ(s.tashkeel_in_copy_paste, 0);
  EXPECT_EQ(s.tashkeel_in_continuous_writing, 0);
  EXPECT_EQ(s.interact_all_apps, 0);
  EXPECT_EQ(s.interact_with_specific_apps, 1);
  EXPECT_EQ(s.optimize_for_arabic, 1);
  EXPECT_EQ(s.optimize_for_kurdish, 0);
  EXPECT_EQ(*s.reshaper_config_file_dir.get(), "/aconfig/");
  EXPECT_EQ(s.start_in_running_mode, 0);
  EXPECT_EQ(s.start_minimized, 0);
  EXPECT_EQ(s.saved_always_on_top, 0);
  // Reset values differ from the initial ones here: a fresh fixture saves the three fix flags as
  // 0, a reset turns them to 1.
  EXPECT_EQ(s.saved_fix_numbers, 1);
  EXPECT_EQ(s.saved_fix_special_characters, 1);
  EXPECT_EQ(s.saved_fix_non_right_to_left_language, 1);
  EXPECT_EQ(s.saved_auto_line_break, 0);
  EXPECT_EQ(s.textpic_enabled, 0);
  EXPECT_EQ(*s.textpic_font.get(), "David");
  EXPECT_EQ(s.textpic_size, 24);
  EXPECT_EQ(s.textpic_dpi, 96);
  EXPECT_EQ(s.textpic_bg_transparent, 1);
  EXPECT_EQ(s.textpic_align, 2);
  EXPECT_FALSE(f.tray.always_on_top_state);
  EXPECT_TRUE(f.tray.fix_after_numbers_state);
  EXPECT_TRUE(f.tray.fix_after_special_characters_state);
  EXPECT_TRUE(f.tray.fix_after_non_right_to_left_language_state);
  EXPECT_FALSE(f.tray.auto_line_break_copy_paste_state);
  // Untouched: the live flags (numbers stay unfixed until the next start), the live line length,
  // debug mode.
  EXPECT_FALSE(s.always_on_top);
  EXPECT_FALSE(s.interact_with_numbers_continuous_writing);
  EXPECT_FALSE(s.interact_with_special_characters_continuous_writing);
  EXPECT_FALSE(s.interact_with_non_right_to_left_language_continuous_writing);
  EXPECT_FALSE(s.auto_line_break);
  // The file now says 50 while the running program keeps 80.
  EXPECT_EQ(s.auto_line_break_spinbox_value.get()->number, 80);
  EXPECT_TRUE(s.debug_mode);
}

// Without write_config there is no file to merge into. The reset then gives up before it touches a
// field, a tray flag or a profile, and logs that once.
TEST(ConfigurationResetTest, MissingFileChangesNoSetting) {
  SettingsFixture f;
  change_everything(f);
  bool menu_updated = false;
  LogCapture log;
  f.config.reset_settings([&] { menu_updated = true; });
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_FALSE(menu_updated);
  EXPECT_EQ(f.settings.tashkeel_in_copy_paste, 1);
  EXPECT_EQ(f.settings.optimize_for_arabic, 0);
  EXPECT_EQ(*f.settings.textpic_font.get(), "Arial");
  EXPECT_TRUE(f.tray.always_on_top_state);
  EXPECT_THAT(f.built_profiles, IsEmpty());
  // nullopt stands for an absent file: the reset does not create one.
  EXPECT_EQ(f.config_text(), std::nullopt);
}

TEST(ConfigurationResetTest, FailedShaperRebuildLeavesTheFileAsItWasAndKeepsEarlierFields) {
  SettingsFixture f;
  const std::string previous = R"({"tashkeel_in_copy_paste": 1, "interact_all_apps": 1})";
  f.write_config(previous);
  change_everything(f);
  // This is the second profile to be built, so the rebuild fails partway, after the fields set
  // ahead of it have changed.
  f.failing_profiles = {"aconfig/default-config.ini"};
  bool menu_updated = false;
  LogCapture log;
  f.config.reset_settings([&] { menu_updated = true; });
  // ElementsAre matches the complete list, so the failure is logged once and without the "Failed
  // to save config: " prefix that some saves add.
  EXPECT_THAT(log.messages(), ElementsAre("cannot load profile aconfig/default-config.ini"));
  EXPECT_EQ(f.config_text(), previous);
  EXPECT_FALSE(menu_updated);
  // Set before the failure:
  EXPECT_EQ(f.settings.tashkeel_in_copy_paste, 0);
  EXPECT_EQ(f.settings.interact_all_apps, 0);
  EXPECT_EQ(f.settings.optimize_for_arabic, 1);
  // Not reached:
  EXPECT_EQ(f.settings.start_in_running_mode, 1);
  // The tray flags and the textpic fields come after the rebuild, so they still hold what
  // change_everything gave them.
  EXPECT_TRUE(f.tray.always_on_top_state);
  EXPECT_EQ(*f.settings.textpic_font.get(), "Arial");
}

}  // namespace
}  // namespace mirvane
