/*
 * Loads configuration texts through the settings fixture and checks three results: the settings
 * and tray flags, the logged messages, and the shaper profiles that were built. The table cases
 * start from one complete configuration, change or remove members, and state their expectation as
 * a difference from the initial values. A case passes through load() and then
 * apply_startup_fallbacks(), and the whole state is flattened to text for comparison. Log capture
 * starts after the file is written and before the load, so the messages belong to these two calls.
 * Separate tests cover a failing shaper build, the Arabic profiles and the installed configuration
 * file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_fixture.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using json = nlohmann::ordered_json;
using testing::SettingsFixture;
using Snapshot = std::map<std::string, std::string>;

// Every setting and tray flag as text, so that a case states only what differs from the initial
// values and any other change shows up.
Snapshot snapshot(const Settings& s, const TrayFlags& t) {
  // Two printers, because the fields differ in kind: b shows a bool as 1 or 0, while n shows the
  // stored number itself. A flag held as an integer therefore reveals a value that was not reduced
  // to 0 or 1: a stored 7 would print as "7", not "1".
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  auto n = [](long long v) { return std::to_string(v); };
  // The line length holds either a number or a text. The prefix "text " used below keeps the two
  // apart, so the number 12 gives "12" and the text 12 gives "text 12".
  const LineLength length = *s.auto_line_break_spinbox_value.get();
  return {
      {"optimize_for_arabic", n(s.optimize_for_arabic)},
      {"optimize_for_kurdish", n(s.optimize_for_kurdish)},
      {"reshaper_config_file_dir", *s.reshaper_config_file_dir.get()},
      {"tashkeel_in_continuous_writing", n(s.tashkeel_in_continuous_writing)},
      {"tashkeel_in_copy_paste", n(s.tashkeel_in_copy_paste)},
      {"auto_line_break_spinbox_value", length.is_text ? "text " + length.text : n(length.number)},
      {"auto_line_break", b(s.auto_line_break)},
      {"textpic_enabled", n(s.textpic_enabled)},
      {"textpic_font", *s.textpic_font.get()},
      {"textpic_size", n(s.textpic_size)},
      {"textpic_dpi", n(s.textpic_dpi)},
      {"textpic_bg_transparent", n(s.textpic_bg_transparent)},
      {"textpic_align", n(s.textpic_align)},
      {"interact_all_apps", n(s.interact_all_apps)},
      {"interact_with_specific_apps", n(s.interact_with_specific_apps)},
      {"start_in_running_mode", n(s.start_in_running_mode)},
      {"start_minimized", n(s.start_minimized)},
      {"always_on_top", b(s.always_on_top)},
      {"interact_with_numbers_continuous_writing", b(s.interact_with_numbers_continuous_writing)},
      {"interact_with_special_characters_continuous_writing", b(s.interact_with_special_characters_continuous_writing)},
      {"interact_with_non_right_to_left_language_continuous_writing",
       b(s.interact_with_non_right_to_left_language_continuous_writing)},
      {"saved_always_on_top", n(s.saved_always_on_top)},
      {"saved_fix_numbers", n(s.saved_fix_numbers)},
      {"saved_fix_special_characters",
       n(s.saved_fix_special_characters)},
      {"saved_fix_non_right_to_left_language",
       n(s.saved_fix_non_right_to_left_language)},
      {"saved_auto_line_break", n(s.saved_auto_line_break)},
      {"debug_mode", b(s.debug_mode)},
      {"always_on_top_state", b(t.always_on_top_state)},
      {"fix_after_numbers_state", b(t.fix_after_numbers_state)},
      {"fix_after_special_characters_state", b(t.fix_after_special_characters_state)},
      {"fix_after_non_right_to_left_language_state", b(t.fix_after_non_right_to_left_language_state)},
      {"auto_line_break_copy_paste_state", b(t.auto_line_break_copy_paste_state)},
  };
}

// Taken from freshly constructed objects rather than written out, so the expectations follow the
// initial values when those change.
Snapshot initial_snapshot() {
  Settings s;
  TrayFlags t;
  return snapshot(s, t);
}

// Every member, each away from its initial value where the field can show it.
json every_member() {
  // The values matter to the cases below: optimize_for_arabic 0 selects the kconfig profiles, and
  // both tashkeel flags at 1 select their tashkeel variants. A changed value here has to be
  // carried into the matching group constant.
  return json::parse(R"({"start_in_running": 1, "start_minimized": 1, "always_on_top": 1, "fix_numbers": 0,
    "fix_special_characters": 0, "fix_non_right_to_left_language": 0, "auto_line_break": 1,
    "line_break_spinbox_value": 120, "optimize_for_arabic": 0, "interact_all_apps": 1,
    "tashkeel_in_copy_paste": 1, "tashkeel_in_continuous_writing": 1, "textpic_enabled": 1,
    "textpic_font": "Arial", "textpic_size": 30, "textpic_dpi": 300, "textpic_bg_transparent": 0,
    "textpic_align": 1, "debug_mode": 1})");
}

// What each group of every_member() changes, after the start-up fallbacks.
const Snapshot kGroup1 = {
    {"start_in_running_mode", "1"},
    {"start_minimized", "1"},
    {"saved_always_on_top", "1"},
    {"saved_fix_numbers", "0"},
    {"interact_with_numbers_continuous_writing", "0"},
    {"saved_fix_special_characters", "0"},
    {"interact_with_special_characters_continuous_writing", "0"},
    {"saved_fix_non_right_to_left_language", "0"},
    {"interact_with_non_right_to_left_language_continuous_writing", "0"},
    {"saved_auto_line_break", "1"},
    {"fix_after_numbers_state", "0"},
    {"fix_after_special_characters_state", "0"},
    {"fix_after_non_right_to_left_language_state", "0"},
    {"auto_line_break_spinbox_value", "120"},
};
// One member drives three settings: optimize_for_arabic 0 also sets the Kurdish flag to 1 and
// points the profile folder to /kconfig/.
const Snapshot kGroup2 = {{"optimize_for_arabic", "0"}, {"optimize_for_kurdish", "1"}, {"reshaper_config_file_dir", "/kconfig/"}};
// The second setting is the opposite of the first and has no member of its own in the file, so a
// case that spoils interact_all_apps must take both out of its expectation.
const Snapshot kGroup3 = {{"interact_all_apps", "1"}, {"interact_with_specific_apps", "0"}};
const Snapshot kGroup4 = {{"tashkeel_in_copy_paste", "1"}};
const Snapshot kGroup5 = {{"tashkeel_in_continuous_writing", "1"}};
const Snapshot kGroup6 = {{"textpic_enabled", "1"}, {"textpic_font", "Arial"},        {"textpic_size", "30"},
                          {"textpic_dpi", "300"},   {"textpic_bg_transparent", "0"}, {"textpic_align", "1"}};
const Snapshot kGroup7 = {{"debug_mode", "1"}};

// On a duplicate key the earlier part wins, since insert leaves an existing entry alone. An
// override must therefore stand before the group it overrides, as in LineLengthAsText, where "text
// 12a" precedes the 120 of kEveryGroup.
Snapshot merged(std::initializer_list<Snapshot> parts) {
  Snapshot out;
  for (const auto& part : parts) out.insert(part.begin(), part.end());
  return out;
}
// Takes its own copy, so the shared constants stay intact. Removing a key from the changes means
// that the setting is expected at its initial value, not that it goes unchecked.
Snapshot without(Snapshot s, std::initializer_list<const char*> keys) {
  for (const char* k : keys) s.erase(k);
  return s;
}
// Must stay below the group constants: objects of one file are initialised in the order they are
// defined, and merged() copies their contents. The groups share no key, so their order in the list
// does not matter.
const Snapshot kEveryGroup = merged({kGroup1, kGroup2, kGroup3, kGroup4, kGroup5, kGroup6, kGroup7});

// In build order, the copy/paste shaper before the one for continuous writing; the comparison with
// built_profiles is sensitive to order.
const std::vector<std::string> kBothTashkeelProfiles = {"kconfig/tashkeel-copy-paste.ini",
                                                       "kconfig/tashkeel-continues-writing.ini"};

// Returns the edited configuration as compact text, so the load parses it as it would a file. The
// result always holds a text; it is optional only to fit LoadCase::file, where nullopt stands for
// no file. Erasing a member and setting it to nullptr are different edits: the second writes a
// JSON null, which is reported as a wrong type.
std::optional<std::string> every_member_but(const std::function<void(json&)>& change) {
  json config = every_member();
  change(config);
  return config.dump();
}

struct LoadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits, without spaces or dashes.
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  // The number of messages must match exactly, so an empty list asserts that nothing was logged.
  std::vector<std::string> logged;  // each message holds the text, in this order
  Snapshot changed;                 // settings and tray flags that differ from the initial values
  // An empty list asserts that no profile was built, and the order counts.
  std::vector<std::string> built;   // shaper profiles built by the load
};

// GoogleTest finds this overload through the namespace of LoadCase and prints the case's name in
// failure output instead of the bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// The leading colons are needed: inside mirvane, a plain testing means mirvane::testing, which
// holds the fixture helpers.
class ConfigurationLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigurationLoadTest, AppliesEveryMemberThatLoadsAndLogsEachGroupsFailures) {
  const LoadCase& c = GetParam();
  SettingsFixture f;
  if (c.file) f.write_config(*c.file);
  LogCapture log;
  // The result is handed on to the fallbacks, which have to run after the load, so the snapshot
  // below shows the state after both steps.
  const ConfigLoadResult result = f.config.load();
  f.config.apply_startup_fallbacks(result);

  const std::vector<std::string> messages = log.messages();
  // Stops the test here on a mismatch, because the loop below indexes c.logged by the position of
  // the message.
  ASSERT_EQ(messages.size(), c.logged.size()) << ::testing::PrintToString(messages);
  // A substring is enough, so a case may give just the beginning of a long message or the name of
  // the member.
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_THAT(messages[i], ::testing::HasSubstr(c.logged[i]));

  Snapshot expected = initial_snapshot();
  // Overwrites initial values by key. A misspelt key would add an entry that snapshot() never
  // produces, and the comparison would fail rather than pass unnoticed.
  for (const auto& [key, value] : c.changed) expected[key] = value;
  EXPECT_EQ(snapshot(f.settings, f.tray), expected);
  EXPECT_EQ(f.built_profiles, c.built);
}

// What an empty object logs: one line per group, naming the group's first missing member where
// several are absent. There is no line for debug_mode, which may be left out.
// KurdishWithoutTashkeelKeys picks entries by index, so their order must stay.
const std::vector<std::string> kEveryGroupFails = {
    "Failed to load config for start_in_running, Error: 'start_in_running'",
    "'optimize_for_arabic'",
    "Failed to load config for interact_all_apps, Error: 'interact_all_apps'",
    "Failed to load config for tashkeel_in_copy_paste, Error: 'tashkeel_in_copy_paste'",
    "Failed to load config for tashkeel_in_continuous_writing, Error: 'tashkeel_in_continuous_writing'",
    "Failed to load config for textpic, Error: 'textpic_enabled'",
};

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationLoadTest,
    ::testing::Values(
        LoadCase{"NoFile", std::nullopt, {"Cannot open"}, {}, {}},
        LoadCase{"EmptyObject", "{}", kEveryGroupFails, {}, {}},
        LoadCase{"EveryMember", every_member().dump(), {}, kEveryGroup, kBothTashkeelProfiles},
        LoadCase{"WithoutLineLength",
                 every_member_but([](json& j) { j.erase("line_break_spinbox_value"); }),
                 {"Failed to load config for start_in_running, Error: 'line_break_spinbox_value'"},
                 without(kEveryGroup, {"auto_line_break_spinbox_value"}),
                 kBothTashkeelProfiles},
        // Only the missing member's fields and tray flag stay; its tray flag takes the live value.
        LoadCase{"WithoutFixNumbers",
                 every_member_but([](json& j) { j.erase("fix_numbers"); }),
                 {"Failed to load config for start_in_running, Error: 'fix_numbers'"},
                 without(kEveryGroup, {"saved_fix_numbers", "interact_with_numbers_continuous_writing",
                                       "fix_after_numbers_state"}),
                 kBothTashkeelProfiles},
        LoadCase{"FractionalFlagLeavesOnlyItself", every_member_but([](json& j) { j["start_in_running"] = 2.5; }),
                 {"Failed to load config for start_in_running, Error: 'start_in_running' must be a flag"},
                 without(kEveryGroup, {"start_in_running_mode"}),
                 kBothTashkeelProfiles},
        LoadCase{"FlagBeyondTheIntegerRange",
                 [] {
                   // Edited as text because a json integer holds at most 64 bits and could not
                   // carry these digits. The search relies on dump() writing no space after the
                   // colon; the 15 characters replaced are the quoted name, the colon and the 0.
                   std::string text = every_member().dump();
                   text.replace(text.find("\"fix_numbers\":0"), 15, "\"fix_numbers\":99999999999999999999999");
                   return text;
                 }(),
                 {"Failed to load config for start_in_running, Error: 'fix_numbers' must be a flag"},
                 without(kEveryGroup, {"saved_fix_numbers", "interact_with_numbers_continuous_writing",
                                       "fix_after_numbers_state"}),
                 kBothTashkeelProfiles},
        LoadCase{"TwoBadMembersOfOneGroupShareItsLine",
                 every_member_but([](json& j) {
                   // A text is refused as a flag even when it spells a number. Together with the
                   // null below, this shows both errors joined by a semicolon in one message,
                   // while the group's other members still load.
                   j["start_minimized"] = "1";
                   j["auto_line_break"] = nullptr;
                 }),
                 {"Failed to load config for start_in_running, Error: 'start_minimized' must be a flag (a whole "
                  "number, true or false), not a text; 'auto_line_break' must be a flag"},
                 without(kEveryGroup, {"start_minimized", "saved_auto_line_break"}),
                 kBothTashkeelProfiles},
        LoadCase{"KurdishWithoutTashkeelKeys",
                 R"({"optimize_for_arabic": 0})",
                 {kEveryGroupFails[0], kEveryGroupFails[2], kEveryGroupFails[3], kEveryGroupFails[4],
                  kEveryGroupFails[5]},
                 kGroup2,
                 {}},
        LoadCase{"DebugModeAbsentMeansOff", every_member_but([](json& j) { j.erase("debug_mode"); }), {},
                 without(kEveryGroup, {"debug_mode"}), kBothTashkeelProfiles},
        LoadCase{"FlagsTakeBooleansAndAnyInteger",
                 every_member_but([](json& j) {
                   // The expectation is the unchanged kEveryGroup, so true has to end up as 1,
                   // false as 0, and the 7 below as 1 rather than as 7.
                   j["start_in_running"] = true;
                   j["start_minimized"] = 7;
                   j["fix_numbers"] = false;
                   j["debug_mode"] = true;
                 }),
                 {},
                 kEveryGroup,
                 kBothTashkeelProfiles},
        LoadCase{"LineLengthAsText", every_member_but([](json& j) { j["line_break_spinbox_value"] = "12a"; }), {},
                 merged({{{"auto_line_break_spinbox_value", "text 12a"}}, kEveryGroup}), kBothTashkeelProfiles},
        LoadCase{"LineLengthAsBoolean", every_member_but([](json& j) { j["line_break_spinbox_value"] = true; }),
                 {"Failed to load config for start_in_running, Error: 'line_break_spinbox_value' must be a whole "
                  "number or a text, not true or false"},
                 without(kEveryGroup, {"auto_line_break_spinbox_value"}),
                 kBothTashkeelProfiles},
        LoadCase{"FlagAsText", every_member_but([](json& j) { j["interact_all_apps"] = "1"; }),
                 {"Failed to load config for interact_all_apps, Error: 'interact_all_apps' must be a flag"},
                 without(kEveryGroup, {"interact_all_apps", "interact_with_specific_apps"}),
                 kBothTashkeelProfiles},
        LoadCase{"ShapingFlagAsNullSkipsItsRebuild", every_member_but([](json& j) { j["tashkeel_in_copy_paste"] = nullptr; }),
                 {"Failed to load config for tashkeel_in_copy_paste, Error: 'tashkeel_in_copy_paste' must be a flag"},
                 without(kEveryGroup, {"tashkeel_in_copy_paste"}),
                 {"kconfig/tashkeel-continues-writing.ini"}},
        LoadCase{"NumberAsFraction", every_member_but([](json& j) { j["textpic_size"] = 30.0; }),
                 {"Failed to load config for textpic, Error: 'textpic_size' must be a whole number, not a fractional number"},
                 without(kEveryGroup, {"textpic_size"}),
                 kBothTashkeelProfiles},
        LoadCase{"NumberOutOfRange", every_member_but([](json& j) { j["textpic_align"] = 10000000000LL; }),
                 {"Failed to load config for textpic, Error: 'textpic_align' is out of range"},
                 without(kEveryGroup, {"textpic_align"}),
                 kBothTashkeelProfiles},
        LoadCase{"FontAsNumber", every_member_but([](json& j) { j["textpic_font"] = 5; }),
                 {"Failed to load config for textpic, Error: 'textpic_font' must be a text, not a whole number"},
                 without(kEveryGroup, {"textpic_font"}),
                 kBothTashkeelProfiles},
        LoadCase{"DebugModeAsText", every_member_but([](json& j) { j["debug_mode"] = "yes"; }),
                 {"Failed to load config for debug_mode, Error: 'debug_mode' must be a flag"},
                 without(kEveryGroup, {"debug_mode"}),
                 kBothTashkeelProfiles}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ConfigurationLoadShaperTest, FailedRebuildIsLoggedWithItsGroupAndTheOtherShaperStillBuilds) {
  SettingsFixture f;
  f.write_config(every_member().dump());
  // Makes the build of this one profile fail; the name has to match the folder and file that the
  // load asks for with optimize_for_arabic at 0.
  f.failing_profiles = {"kconfig/tashkeel-copy-paste.ini"};
  LogCapture log;
  f.config.load();
  // ElementsAre with plain strings compares whole messages and their number, which is stricter
  // than the substring match of the table.
  EXPECT_THAT(log.messages(),
              ::testing::ElementsAre("Failed to load config for tashkeel_in_copy_paste, Error: cannot load profile "
                                     "kconfig/tashkeel-copy-paste.ini"));
  // The failed profile is not listed, only the one built after it.
  EXPECT_EQ(f.built_profiles, std::vector<std::string>{"kconfig/tashkeel-continues-writing.ini"});
  // The flag was read before the build failed, and stays.
  EXPECT_EQ(f.settings.tashkeel_in_copy_paste, 1);
  // The textpic group comes after the tashkeel groups, so its font shows that the load went on
  // past the failed build.
  EXPECT_EQ(*f.settings.textpic_font.get(), "Arial");
}

TEST(ConfigurationLoadShaperTest, ArabicFileWithoutTashkeelBuildsTheArabicProfiles) {
  SettingsFixture f;
  f.write_config(every_member_but([](json& j) {
                   j["optimize_for_arabic"] = 1;
                   j["tashkeel_in_copy_paste"] = 0;
                   j["tashkeel_in_continuous_writing"] = 0;
                 }).value());
  f.config.load();
  // Tashkeel flags of 0 still cause a build each, only of other profiles. The parentheses around
  // the vector keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(f.built_profiles, (std::vector<std::string>{"aconfig/copy-paste-config.ini", "aconfig/default-config.ini"}));
}

TEST(InstalledConfigurationTest, LoadsEveryMemberAtItsResetValueWithoutALoggedLine) {
  SettingsFixture f;
  const auto installed = testing::read_bytes(std::filesystem::path(MIRVANE_SOURCE_DIR) / "data/config/configuration.json");
  ASSERT_TRUE(installed);
  f.write_config(*installed);
  LogCapture log;
  const ConfigLoadResult result = f.config.load();
  f.config.apply_startup_fallbacks(result);
  EXPECT_THAT(log.messages(), ::testing::IsEmpty());
  // The snapshot cannot tell a value set by the load from one filled in afterwards, so the
  // result's own marks are checked too.
  EXPECT_TRUE(result.tray_flags_set);
  EXPECT_TRUE(result.debug_mode_set);
  // Reset values: the live flags follow the defaults saved under the shared keys.
  Snapshot expected = initial_snapshot();
  // Assignment replaces the initial values here, unlike merged(), which would keep them. Settings
  // not listed are expected to load at exactly their initial values.
  for (const auto& [key, value] : Snapshot{{"always_on_top", "0"},
                                           {"always_on_top_state", "0"},
                                           {"saved_fix_numbers", "1"},
                                           {"saved_fix_special_characters", "1"},
                                           {"saved_fix_non_right_to_left_language", "1"},
                                           {"auto_line_break", "0"},
                                           {"auto_line_break_copy_paste_state", "0"}})
    expected[key] = value;
  EXPECT_EQ(snapshot(f.settings, f.tray), expected);
  EXPECT_EQ(f.built_profiles, (std::vector<std::string>{"aconfig/copy-paste-config.ini", "aconfig/default-config.ini"}));
}

}  // namespace
}  // namespace mirvane
