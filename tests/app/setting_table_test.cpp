// Every setting of the table, whatever it is: its member loads into its fields, is saved from
// them and reset to its factory value, and mirvane-sim's dump, the menus and the dialogs' check
// boxes show what its fields hold. A setting added to the table is checked here unasked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/application_rig.h"
#include "settings/setting_table.h"

namespace mirvane::testing {
namespace {

using json = nlohmann::ordered_json;

// A member's value away from its factory value (and from the initial value of its fields) that
// its control can show: the resolution's combo box holds 96 or 300.
json away_from_factory(const Setting& s) {
  if (std::string_view(s.member) == "textpic_dpi") return 300;
  switch (s.kind) {
    case MemberKind::flag: return s.factory.reset && s.factory.number != 0 ? 0 : 1;
    case MemberKind::whole_number: return s.factory.number + 7;
    case MemberKind::text: return "Tahoma";
    case MemberKind::line_length: return 77;
  }
  return nullptr;
}

// A field's value in the form the file and the dump hold it.
json field_value(const Settings& settings, const SettingField& field) {
  return std::visit(
      [&](auto f) -> json {
        using F = decltype(f);
        if constexpr (std::is_same_v<F, TextField>) {
          return *(settings.*f).get();
        } else if constexpr (std::is_same_v<F, LengthField>) {
          const auto length = (settings.*f).get();
          return length->is_text ? json(length->text) : json(length->number);
        } else {
          return static_cast<int>((settings.*f).load());
        }
      },
      field);
}

json as_flag(const json& v) { return v.is_boolean() ? json(v.get<bool>() ? 1 : 0) : v; }

json factory_value(const Setting& s) { return s.factory.text ? json(s.factory.text) : json(s.factory.number); }

// What mirvane-sim's dump says after `script` on this data directory.
json dump_after(const AppRig& rig, const std::string& script) {
  std::istringstream in(script + "dump\n");
  std::ostringstream out, err;
  SimRunOptions options;
  options.data_dir = rig.data;
  options.environment = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "APPDATA") return rig.logs.string();
    return std::nullopt;
  };
  EXPECT_EQ(run_sim_script(options, in, out, err), 0) << err.str();
  return json::parse(out.str());
}

// One member at a time away from its factory value, the others at theirs: only that setting's
// fields, marks, menu ticks and check boxes show it, its save writes it back, and the reset
// brings it back.
TEST(SettingTable, EachMemberReachesOnlyItsOwnFieldsMenusAndCheckBoxesAndRoundTrips) {
  for (const Setting* changed : config_members()) {
    SCOPED_TRACE(changed->member);
    json config = json::object();
    for (const Setting* s : config_members()) config[s->member] = s == changed ? away_from_factory(*s) : factory_value(*s);
    AppRig rig(AppRigOptions().with_config(config.dump()));
    const Settings& st = rig.settings();
    const TrayFlags& tray = rig.tray_flags();
    const json dump = dump_after(rig, "");
    std::map<std::string, bool> options_ticks, tray_ticks;
    for (const auto& [label, on] : rig.session.main_window.checks("Options")) options_ticks[label] = on;
    for (const auto& [label, on] : rig.tray().state().checks) tray_ticks[label] = on;
    UserInterface& ui = rig.ui();
    ui.more_options.open();
    const bool line_break = st.auto_line_break.load();
    rig.settings().auto_line_break = true;  // the Auto line break dialog opens only then
    ui.auto_line_break.open_if_on();
    const DialogWidgets shown = ui.widgets();
    ui.auto_line_break.close();
    rig.settings().auto_line_break = line_break;

    for (const Setting* s : config_members()) {
      SCOPED_TRACE(s->member);
      const json value = config[s->member];
      const bool on = value == 1;
      EXPECT_EQ(field_value(st, s->field), value);
      EXPECT_EQ(as_flag(dump.at(s->name)), value);
      if (s->live) {
        EXPECT_EQ((st.*s->live).load(), on);
        EXPECT_EQ(as_flag(dump.at(s->live_name)), on ? 1 : 0);
      }
      if (s->tray) {
        EXPECT_EQ((tray.*s->tray).load(), on);
        EXPECT_EQ(dump.at(s->tray_name), on);
      }
      if (s->options_menu) EXPECT_EQ(options_ticks.at(s->menu_label), on);
      if (s->tray_menu) EXPECT_EQ(tray_ticks.at(s->menu_label), on);
      if (s->dialog_check) EXPECT_EQ(shown.checks.at(s->name), on);
    }
    EXPECT_TRUE(shown.checks.at("auto_line_break"));

    ui.more_options.close();
    const json saved = rig.config();
    for (const Setting* s : config_members()) EXPECT_EQ(saved[s->member], config[s->member]) << s->member;

    ui.more_options.open();
    ui.more_options.reset_and_save();
    const json reset = rig.config();
    for (const Setting* s : config_members()) {
      SCOPED_TRACE(s->member);
      EXPECT_EQ(reset[s->member], s->factory.reset ? factory_value(*s) : config[s->member]);
      if (s->factory.reset && s->reset_sets_field) EXPECT_EQ(as_flag(field_value(st, s->field)), factory_value(*s));
      if (s->tray) EXPECT_EQ((tray.*s->tray).load(), s->factory.number != 0);
    }
  }
}

// The fields without a member are dumped too, and `set` reaches every field by its name.
TEST(SettingTable, SetAndDumpReachEveryFieldByItsName) {
  AppRig rig;
  for (const NamedField& f : setting_fields()) {
    SCOPED_TRACE(f.name);
    const json before = field_value(rig.settings(), f.field);
    const std::string value = std::holds_alternative<TextField>(f.field)     ? "x"
                              : std::holds_alternative<LengthField>(f.field) ? "61"
                              : before == 0                                  ? "1"
                                                                             : "0";
    const json dump = dump_after(rig, std::string("set ") + f.name + " " + value + "\n");
    EXPECT_NE(as_flag(dump.at(f.name)), before);
  }
}

}  // namespace
}  // namespace mirvane::testing
