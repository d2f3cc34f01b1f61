/*
 * Checks how settings get back into the config file: the text form made by config_json_text, the
 * merge into the members already there, and the outcome when a save cannot finish. A save reads
 * the file anew, replaces known members where they stand and appends absent ones, so many tests
 * compare the whole text, where order and spacing count. Values come from the saved_ fields and
 * not from the live flags. A member that failed to load keeps its text through later saves, which
 * is why that test loads before it saves. The last two suites take away the file or break the
 * write, and expect the disk to stay as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "settings/config_json.h"
#include "settings/settings_fixture.h"
#include "support/case_names.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::SettingsFixture;

// The 17 members of the More options save at the initial values, in the members' table order.
constexpr const char* kSeventeenInitial =
    R"("start_in_running": 0, "start_minimized": 0, "always_on_top": 0, "fix_numbers": 0, )"
    R"("fix_special_characters": 0, "fix_non_right_to_left_language": 0, "auto_line_break": 0, )"
    R"("optimize_for_arabic": 1, "interact_all_apps": 0, "tashkeel_in_copy_paste": 0, )"
    R"("tashkeel_in_continuous_writing": 0, "textpic_enabled": 0, "textpic_font": "David", "textpic_size": 24, )"
    R"("textpic_dpi": 96, "textpic_bg_transparent": 1, "textpic_align": 2)";

TEST(ConfigJsonTextTest, WritesTheOneLineAsciiForm) {
  struct Case {
    json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {json::object(), "{}"},
      {json::parse(R"({"b": 1, "a": [1, -2, 3.5, true, null, []], "c": {}})"),
       R"({"b": 1, "a": [1, -2, 3.5, true, null, []], "c": {}})"},
      {json("quote \" backslash \\ slash /"), R"("quote \" backslash \\ slash /")"},
      {json("\b\f\n\r\t\x01\x1f\x7f"), R"("\b\f\n\r\t\u0001\u001f)" "\x7f\""},
      {json("\xc3\xa9\xd7\x93\xef\xbb\xbf"), R"("\u00e9\u05d3\ufeff")"},
      {json("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")"},
      {json::parse(R"({"\u05d3": "x"})"), R"({"\u05d3": "x"})"},
      {json(18446744073709551615ULL), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_json_text(c.value), c.text);
    // Parsing the text must give the value back, so the escapes change only the spelling.
    EXPECT_EQ(json::parse(c.text), c.value) << c.text;
  }
}

// An empty object gives no order of its own, so the text shows the save's order alone. debug_mode
// and line_break_spinbox_value are absent because they have their own save calls.
TEST(ConfigurationSaveTest, MoreOptionsSaveOfEmptyObjectWritesExactlyTheSeventeenMembersInTableOrder) {
  SettingsFixture f;
  f.write_config("{}");
  LogCapture log;
  f.config.save_more_options();
  EXPECT_THAT(log.messages(), IsEmpty());
  EXPECT_EQ(f.config_text(), std::string("{") + kSeventeenInitial + "}");
}

// A user's file in the written form, every member away from the factory value where it can be.
constexpr const char* kUsersFile =
    R"({"start_in_running": 1, "start_minimized": 1, "always_on_top": 1, "fix_numbers": 1, )"
    R"("fix_special_characters": 1, "fix_non_right_to_left_language": 1, "auto_line_break": 1, )"
    R"("line_break_spinbox_value": "70", "optimize_for_arabic": 1, "interact_all_apps": 1, )"
    R"("tashkeel_in_copy_paste": 1, "tashkeel_in_continuous_writing": 1, "textpic_enabled": 1, )"
    R"("textpic_font": "Arial", "textpic_size": 30, "textpic_dpi": 300, "textpic_bg_transparent": 0, )"
    R"("textpic_align": 0, "debug_mode": 1})";

// The bad and chosen texts are raw JSON, so a string brings its own quotes, as in "\"80\"". The
// lambdas capture nothing, which lets them convert to the plain function pointer.
struct BadMemberCase {
  const char* key;
  const char* bad;     // the member's text in the file
  const char* chosen;  // its text after the user changed the setting
  void (*change)(SettingsFixture&);
};

// One bad value per kind and load group. The save after the load writes the file back byte for
// byte, the bad text included; once the user changes that setting, its new value is written.
TEST(ConfigurationSaveTest, MemberThatFailedToLoadKeepsItsTextUntilTheUserChangesIt) {
  // The bad values include wrong types, fractions and numbers too large for the setting:
  // 10000000000 is a whole number but lies above 2147483647, the limit of a 32-bit int.
  const BadMemberCase cases[] = {
      {"start_in_running", "2.5", "1", [](SettingsFixture& f) { f.settings.start_in_running_mode = 1; }},
      {"fix_numbers", "1e+30", "1", [](SettingsFixture& f) { f.settings.saved_fix_numbers = 1; }},
      {"line_break_spinbox_value", "true", "\"80\"", [](SettingsFixture& f) { f.config.save_line_length("80"); }},
      {"optimize_for_arabic", "\"yes\"", "0", [](SettingsFixture& f) { f.settings.optimize_for_arabic = 0; }},
      {"interact_all_apps", "null", "1", [](SettingsFixture& f) { f.settings.interact_all_apps = 1; }},
      {"tashkeel_in_copy_paste", "[1]", "1", [](SettingsFixture& f) { f.settings.tashkeel_in_copy_paste = 1; }},
      {"tashkeel_in_continuous_writing", "{}", "1",
       [](SettingsFixture& f) { f.settings.tashkeel_in_continuous_writing = 1; }},
      {"textpic_font", "5", "\"Tahoma\"", [](SettingsFixture& f) { f.settings.textpic_font.set("Tahoma"); }},
      {"textpic_size", "30.5", "40", [](SettingsFixture& f) { f.settings.textpic_size = 40; }},
      {"textpic_align", "10000000000", "1", [](SettingsFixture& f) { f.settings.textpic_align = 1; }},
      {"debug_mode", "\"yes\"", "1", [](SettingsFixture& f) { f.config.save_debug_mode(true); }},
  };
  for (const BadMemberCase& c : cases) {
    SCOPED_TRACE(c.key);
    SettingsFixture f;
    const std::string users = kUsersFile;
    const std::string member = std::string("\"") + c.key + "\": ";
    // The span from at to end covers just the member's value: one character for "fix_numbers": 1,
    // seven for "Arial" with its quotes. The search accepts a closing brace as well because
    // debug_mode is the last member and has no comma after it.
    const std::size_t at = users.find(member) + member.size();
    const std::size_t end = users.find_first_of(",}", at);
    // Each call edits a new copy of the original text, so the offsets stay right however long the
    // inserted value is, and a bad value such as {} cannot disturb the search for the end.
    const auto with_value = [&](const char* value) { return std::string(users).replace(at, end - at, value); };
    const std::string file = with_value(c.bad);
    f.write_config(file);
    LogCapture log;
    f.config.apply_startup_fallbacks(f.config.load());
    // Exactly one message, naming the member in single quotes: one bad value must not make its
    // neighbours fail too.
    EXPECT_THAT(log.messages(), ElementsAre(HasSubstr(std::string("'") + c.key + "'")));
    // The other members of its group loaded.
    if (std::string(c.key) != "fix_numbers") { EXPECT_EQ(f.tray.fix_after_numbers_state, true); }
    // Skipped when textpic_align is itself the bad member. Otherwise it must have loaded the 0
    // from the file.
    if (std::string(c.key) != "textpic_align") { EXPECT_EQ(f.settings.textpic_align, 0); }

    // Filling the tray flags from the saved_ fields must not count as a change by the user.
    f.config.set_tray_flags_from_defaults();
    f.config.save_more_options();
    // The second save shows that the first one did not use up the memory of the bad text.
    f.config.save_more_options();
    EXPECT_EQ(f.config_text(), file);

    // The line length and debug mode cases already write the file inside change, so the save after
    // it must also leave their new value in place.
    c.change(f);
    f.config.save_more_options();
    EXPECT_EQ(f.config_text(), with_value(c.chosen));
  }
}

TEST(ConfigurationSaveTest, MembersReadKeepTheirPlaceAndNewOnesFollowInSaveOrder) {
  SettingsFixture f;
  // The line breaks and indentation are not kept: the save writes the one-line form, and only the
  // order of the members survives.
  f.write_config("{\r\n  \"debug_mode\": 1,\n  \"always_on_top\": 1\n}\n");
  f.settings.saved_always_on_top = 0;
  f.settings.always_on_top = true;  // the live flag is never saved
  f.config.save_more_options();
  std::string seventeen = kSeventeenInitial;
  // The text removed, with its comma and trailing space, is 20 characters long. always_on_top
  // already has a place in the file, so the other sixteen members are appended without it.
  seventeen.replace(seventeen.find(R"("always_on_top": 0, )"), 20, "");
  EXPECT_EQ(f.config_text(), R"({"debug_mode": 1, "always_on_top": 0, )" + seventeen + "}");
}

TEST(ConfigurationSaveTest, SavesDefaultFieldsUnderSharedKeysAndNormalisesFlags) {
  SettingsFixture f;
  f.write_config(R"({"zz unknown": [1, {"k": "\u00e9"}], "fix_numbers": 1})");
  f.settings.saved_fix_numbers = 0;
  f.settings.interact_with_numbers_continuous_writing = true;
  // Any nonzero flag is written as 1, so 5 becomes 1, whereas a number such as the 300 dpi below
  // is written unchanged.
  f.settings.start_in_running_mode = 5;
  f.settings.textpic_dpi = 300;
  f.config.save_more_options();
  const json saved = json::parse(f.config_text().value());
  EXPECT_EQ(saved.begin().key(), "zz unknown");
  EXPECT_EQ(saved["zz unknown"], json::parse(R"([1, {"k": "\u00e9"}])"));
  EXPECT_EQ(saved["fix_numbers"], 0);
  EXPECT_EQ(saved["start_in_running"], 1);
  EXPECT_EQ(saved["textpic_dpi"], 300);
  // Seventeen saved members plus the unknown one; fix_numbers was in the file already and is not
  // added twice.
  EXPECT_EQ(saved.size(), 18u);
  EXPECT_THAT(*f.config_text(), HasSubstr(R"("zz unknown": [1, {"k": "\u00e9"}], "fix_numbers": 0, "start_in_running": 1)"));
}

TEST(ConfigurationSaveTest, NonAsciiFontIsWrittenEscapedAndReadsBackEqual) {
  SettingsFixture f;
  f.write_config("{}");
  const std::string font = "\xd7\x93\xd7\x95\xd7\x93 \"Sans\\\" \xf0\x9f\x98\x80";  // Hebrew, quotes, U+1F600
  f.settings.textpic_font.set(font);
  f.config.save_more_options();
  const std::string written = f.config_text().value();
  EXPECT_THAT(written, HasSubstr(R"("textpic_font": "\u05d3\u05d5\u05d3 \"Sans\\\" \ud83d\ude00")"));
  // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up would
  // then be negative and pass the comparison.
  for (unsigned char c : written) ASSERT_LT(c, 0x80);

  // Loading into a second fixture makes sure the font comes from the file and not from the field
  // set above.
  SettingsFixture reloaded;
  reloaded.write_config(written);
  reloaded.config.load();
  EXPECT_EQ(*reloaded.settings.textpic_font.get(), font);
}

TEST(ConfigurationSaveTest, LineLengthIsSavedAsTheSpinboxTextAndLoadsLikeTheNumber) {
  SettingsFixture f;
  f.write_config(R"({"line_break_spinbox_value": 50, "x": 1})");
  f.config.save_line_length("120");
  EXPECT_EQ(f.config_text(), R"({"line_break_spinbox_value": "120", "x": 1})");
  // The text is stored as given, without a check that it is a number.
  f.config.save_line_length("12 a");
  EXPECT_EQ(f.config_text(), R"({"line_break_spinbox_value": "12 a", "x": 1})");

  SettingsFixture appended;
  appended.write_config(R"({"x": 1})");
  appended.config.save_line_length("7");
  EXPECT_EQ(appended.config_text(), R"({"x": 1, "line_break_spinbox_value": "7"})");
}

TEST(ConfigurationSaveTest, DebugModeSaveReplacesOrAppendsOnlyThatMember) {
  SettingsFixture f;
  f.write_config(R"({"debug_mode": 0, "always_on_top": 1})");
  f.config.save_debug_mode(true);
  EXPECT_EQ(f.config_text(), R"({"debug_mode": 1, "always_on_top": 1})");
  // The file is replaced between two saves of the same object. The second result follows the new
  // text, so a save does not work from a remembered copy.
  f.write_config(R"({"always_on_top": 1})");
  f.config.save_debug_mode(false);
  EXPECT_EQ(f.config_text(), R"({"always_on_top": 1, "debug_mode": 0})");
}

TEST(ConfigurationSaveTest, TrayFlagsFollowTheDefaultFields) {
  SettingsFixture f;
  // The values alternate between 1 and 0, so a flag taken from the neighbouring field would show
  // up.
  f.settings.saved_always_on_top = 1;
  f.settings.saved_fix_numbers = 0;
  f.settings.saved_fix_special_characters = 1;
  f.settings.saved_fix_non_right_to_left_language = 0;
  f.settings.saved_auto_line_break = 1;
  // The live flag contradicts saved_always_on_top: the tray has to follow the saved field, and the
  // live flag must stay false.
  f.settings.always_on_top = false;
  f.config.set_tray_flags_from_defaults();
  EXPECT_TRUE(f.tray.always_on_top_state);
  EXPECT_FALSE(f.tray.fix_after_numbers_state);
  EXPECT_TRUE(f.tray.fix_after_special_characters_state);
  EXPECT_FALSE(f.tray.fix_after_non_right_to_left_language_state);
  EXPECT_TRUE(f.tray.auto_line_break_copy_paste_state);
  EXPECT_FALSE(f.settings.always_on_top);
}

// Each saving action without a file to merge into: logged, and no file is made (a damaged file
// is kept and replaced: configuration_damage_test.cpp).
struct SaveFailureCase {
  const char* name;
  // Used both as the starting content and as the expected end state; nullopt means no file before
  // and none after.
  std::optional<std::string> file;
  const char* description;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class ConfigurationSaveFailureTest : public ::testing::TestWithParam<SaveFailureCase> {};

TEST_P(ConfigurationSaveFailureTest, LogsAndLeavesTheFileAsItWas) {
  const SaveFailureCase& c = GetParam();
  SettingsFixture f;
  if (c.file) f.write_config(*c.file);
  LogCapture log;
  // The order of these three calls decides which message is checked at which index below.
  f.config.save_more_options();
  f.config.save_debug_mode(true);
  f.config.save_line_length("80");
  const std::vector<std::string> messages = log.messages();
  // An ASSERT, because the lines below index into the vector and must not run when it is shorter.
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_THAT(messages[0], ::testing::StartsWith(std::string("Failed to save config: ") + c.description));
  EXPECT_THAT(messages[1], ::testing::StartsWith(std::string("Failed to save config: ") + c.description));
  EXPECT_THAT(messages[2], ::testing::StartsWith(c.description));  // the line length logs it alone
  EXPECT_EQ(f.config_text(), c.file);
  // Without a file, the failed saves must not even leave an empty config directory behind.
  EXPECT_EQ(f.dir.entries(), c.file ? std::set<std::string>{"config"} : std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigurationSaveFailureTest,
                         ::testing::Values(SaveFailureCase{"NoFile", std::nullopt, "Cannot open"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the step of the file write that is made to fail.
class ConfigurationWriteFaultTest : public ::testing::TestWithParam<AtomicWriteStep> {};

TEST_P(ConfigurationWriteFaultTest, InterruptedWriteLeavesThePreviousFileByteForByte) {
  SettingsFixture f;
  // The line break and the uneven spacing differ from the form a save writes, so even a rewrite
  // with equal values would be noticed.
  const std::string previous = "{\"debug_mode\": 1,\r\n \"x\": \"\\u00e9\"}";
  f.write_config(previous);
  LogCapture log;
  {
    // The fault lives only as long as this block, which holds all four calls that write the file;
    // the checks come after it is gone.
    AtomicWriteFault fault(GetParam());
    f.config.save_more_options();
    f.config.save_debug_mode(false);
    f.config.save_line_length("80");
    f.config.reset_settings({});
  }
  // Only the More options and debug mode saves add the prefix. The line length save and the reset
  // log the bare description, which makes four messages in total.
  EXPECT_EQ(log.count("Failed to save config: "), 2u);
  EXPECT_EQ(log.messages().size(), 4u);
  EXPECT_EQ(f.config_text(), previous);
  std::set<std::string> files;
  // Listing the directory shows that no partly written or temporary file stays next to the real
  // one, whichever step failed.
  for (const auto& e : std::filesystem::directory_iterator(f.config.path().parent_path()))
    files.insert(e.path().filename().string());
  EXPECT_EQ(files, std::set<std::string>{"configuration.json"});
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ConfigurationWriteFaultTest,
                         ::testing::Values(AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::Flush,
                                           AtomicWriteStep::Close, AtomicWriteStep::Replace),
                         step_param_name);

}  // namespace
}  // namespace mirvane
