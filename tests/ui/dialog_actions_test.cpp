// The user's actions as a dialog view forwards them: each reaches its own setting or widget, and
// the view is shown the bound values again.
#include <gtest/gtest.h>

#include "app/application_rig.h"
#include "base/platform_error.h"

namespace mirvane::testing {
namespace {

TEST(DialogActions, EachCheckButtonReachesItsOwnSettingAndIsShownAgain) {
  AppRig rig;
  UserInterface& ui = rig.ui();
  Settings& st = rig.settings();
  ui.more_options.open();
  st.auto_line_break = true;
  ui.auto_line_break.open_if_on();
  struct Case {
    const char* check;
    std::function<bool()> setting;
  };
  const Case cases[] = {
      {"tashkeel_in_copy_paste", [&] { return st.tashkeel_in_copy_paste.load() != 0; }},
      {"tashkeel_in_continuous_writing", [&] { return st.tashkeel_in_continuous_writing.load() != 0; }},
      {"always_on_top_value", [&] { return st.saved_always_on_top.load() != 0; }},
      {"interact_with_numbers_continues_writing_value", [&] { return st.saved_fix_numbers.load() != 0; }},
      {"interact_with_special_characters_continues_writing_value",
       [&] { return st.saved_fix_special_characters.load() != 0; }},
      {"interact_with_non_right_to_left_language_continues_writing_value",
       [&] { return st.saved_fix_non_right_to_left_language.load() != 0; }},
      {"auto_line_break_value", [&] { return st.saved_auto_line_break.load() != 0; }},
      {"start_in_running_mode", [&] { return st.start_in_running_mode.load() != 0; }},
      {"start_minimized", [&] { return st.start_minimized.load() != 0; }},
      {"textpic_enabled", [&] { return st.textpic_enabled.load() != 0; }},
      {"auto_line_break", [&] { return st.auto_line_break.load(); }},
  };
  ASSERT_EQ(std::size(cases), ui.widgets().checks.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    for (const bool on : {!c.setting(), c.setting()}) {
      const DialogWidgets before = ui.widgets();
      ui.set_check(c.check, on);
      EXPECT_EQ(c.setting(), on);
      EXPECT_EQ(ui.widgets().checks.at(c.check), on);
      // No other check button moved.
      for (const auto& [other, shown] : before.checks)
        if (other != c.check) { EXPECT_EQ(ui.widgets().checks.at(other), shown) << other; }
    }
  }
  EXPECT_TRUE(rig.session.dialogs.shown(DialogKind::more_options)->checks.at("textpic_enabled") ==
              (st.textpic_enabled.load() != 0));
  const DialogWidgets before = ui.widgets();
  ui.set_check("no_such_setting", true);
  EXPECT_EQ(ui.widgets().checks, before.checks);
}

TEST(DialogActions, RadioPairsAndFieldsReachTheirDialogs) {
  AppRig rig;
  UserInterface& ui = rig.ui();
  Settings& st = rig.settings();
  ui.more_options.open();
  ui.choose_radio(DialogRadio::optimize_for_kurdish);
  ui.choose_radio(DialogRadio::all_apps);
  EXPECT_EQ(st.optimize_for_kurdish.load(), 1);
  EXPECT_EQ(st.optimize_for_arabic.load(), 0);
  EXPECT_EQ(st.interact_all_apps.load(), 1);
  // One slot for each radio button: the two chosen above are on, and the other button of each pair
  // went off without being touched.
  EXPECT_EQ(ui.widgets().radios, (std::array<bool, kDialogRadioCount>{false, true, true, false}));
  EXPECT_FALSE(ui.widgets().apps_list_button_enabled);

  // Three bytes go in and two code points come out: D7 90 is decoded to U+05D0.
  ui.edit(DialogField::special_characters, "(\xd7\x90");  // "(" and alef, in UTF-8
  ui.edit(DialogField::font_size, "30");
  ui.choose(DialogChoice::alignment, 0);
  EXPECT_EQ(ui.widgets().special_characters_entry, U"(\u05d0");
  EXPECT_EQ(st.textpic_size.load(), 30);
  EXPECT_EQ(ui.widgets().alignment_combobox, 0);
  // The size was checked while the dialog was open; the alignment setting is checked once the
  // close box has closed it.
  ui.close_box(DialogKind::more_options);
  EXPECT_FALSE(ui.is_open(DialogKind::more_options));
  EXPECT_EQ(st.textpic_align.load(), 0);
}

// A start at sign-in that holds its state in memory and fails when told to.
struct FakeSignInStart final : SignInStart {
  bool on = false, fail = false;
  bool enabled() override { return on; }
  void set_enabled(bool value) override {
    if (fail) throw PlatformError("the folder is read-only");
    on = value;
  }
};

TEST(DialogActions, TheSignInCheckChangesTheStartAtOnceAndShowsWhatHoldsWhenItCannot) {
  FakeSignInStart sign_in;
  sign_in.on = true;
  AppRig rig(AppRigOptions().with_sign_in_start(sign_in));
  UserInterface& ui = rig.ui();
  ui.more_options.open();
  EXPECT_TRUE(ui.widgets().checks.at(kSignInStartCheck));
  ui.set_check(kSignInStartCheck, false);
  EXPECT_FALSE(sign_in.on);
  EXPECT_FALSE(rig.session.dialogs.shown(DialogKind::more_options)->checks.at(kSignInStartCheck));
  EXPECT_TRUE(rig.session.desktop.message_boxes().shown().empty());

  sign_in.fail = true;
  ui.set_check(kSignInStartCheck, true);
  EXPECT_FALSE(ui.widgets().checks.at(kSignInStartCheck));
  const auto boxes = rig.session.desktop.message_boxes().shown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].error);
  EXPECT_EQ(boxes[0].text, "Cannot change the start at sign-in: the folder is read-only");
  // Not a setting: Close saves the configuration without it.
  ui.close_box(DialogKind::more_options);
  EXPECT_EQ(rig.config_text().find("sign_in"), std::string::npos);
}

}  // namespace
}  // namespace mirvane::testing
