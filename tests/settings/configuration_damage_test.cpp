#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "settings/config_json.h"
#include "settings/settings_fixture.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using testing::read_bytes;
using testing::SettingsFixture;
using testing::write_bytes;

std::string utf16le_with_bom(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

struct DamageCase {
  const char* name;
  std::string file;
  std::size_t line;
  bool salvages_start_in_running;  // the member before the damage loads
  bool salvages_textpic_size;      // and the one after it (only where the whole text is read)
};

const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');

const DamageCase kDamages[] = {
    {"trailing comma", "{\"start_in_running\": 1,\n \"textpic_size\": 30,\n}", 3, true, true},
    {"comment", "{\"start_in_running\": 1,\n// mine\n \"textpic_size\": 30}", 2, true, false},
    {"NaN", "{\"start_in_running\": 1, \"textpic_size\": NaN}", 1, true, false},
    {"number beyond a double", "{\"start_in_running\": 1,\n\"x\": 1e400, \"textpic_size\": 30}", 2, true, false},
    {"nested deeper than 512", "{\"start_in_running\": 1,\n\"a\": " + kDeep + ", \"textpic_size\": 30}", 2, true, false},
    {"UTF-16", utf16le_with_bom("{\"start_in_running\": 1, \"textpic_size\": 30}"), 1, true, true},
    {"not an object", "[{\"start_in_running\": 1}]", 1, false, false},
};

// A damaged file: kept beside itself once, the members before the damage load, and the next
// save writes a fresh file with them and the saved values, which the next start reads whole.
TEST(ConfigurationDamageTest, KeepsTheFileBesideAndSavesAFreshOneWithWhatCouldBeRead) {
  for (const DamageCase& c : kDamages) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    f.write_config(c.file);
    const std::filesystem::path backup = f.config.path().string() + ".bak";
    ConfigLoadResult loaded;
    {
      LogCapture log;
      loaded = f.config.load();
      EXPECT_EQ(log.count("Kept "), 1u);
    }
    f.config.apply_startup_fallbacks(loaded);
    ASSERT_TRUE(loaded.damage);
    EXPECT_EQ(loaded.damage->line, c.line);
    EXPECT_TRUE(loaded.damage->newly_kept);
    EXPECT_FALSE(loaded.damage->keep_failure);
    EXPECT_EQ(read_bytes(backup), c.file);
    EXPECT_EQ(f.settings.start_in_running_mode, c.salvages_start_in_running ? 1 : 0);
    EXPECT_EQ(f.settings.textpic_size, c.salvages_textpic_size ? 30 : 24);

    f.settings.textpic_align = 0;  // the user's change in this run
    f.config.save_more_options();
    const json saved = json::parse(f.config_text().value());
    EXPECT_EQ(saved["textpic_align"], 0);
    EXPECT_EQ(saved["start_in_running"], c.salvages_start_in_running ? 1 : 0);
    EXPECT_EQ(saved["textpic_size"], c.salvages_textpic_size ? 30 : 24);
    EXPECT_EQ(read_bytes(backup), c.file);

    SettingsFixture restarted;
    restarted.write_config(*f.config_text());
    const ConfigLoadResult again = restarted.config.load();
    EXPECT_FALSE(again.damage);
    EXPECT_EQ(restarted.settings.textpic_align, 0);

    // The same damage a second time is not kept again.
    f.write_config(c.file);
    const ConfigLoadResult second = f.config.load();
    ASSERT_TRUE(second.damage);
    EXPECT_FALSE(second.damage->newly_kept);
  }
}

// Where the damaged file cannot be kept, nothing replaces it.
TEST(ConfigurationDamageTest, FileThatCannotBeKeptIsNeverReplaced) {
  SettingsFixture f;
  const std::string damaged = "{\"start_in_running\": 1,}";
  f.write_config(damaged);
  LogCapture log;
  AtomicWriteFault fault(AtomicWriteStep::Replace);
  const ConfigLoadResult loaded = f.config.load();
  ASSERT_TRUE(loaded.damage);
  EXPECT_TRUE(loaded.damage->keep_failure);
  f.config.save_more_options();
  f.config.save_debug_mode(true);
  f.config.reset_settings({});
  EXPECT_EQ(log.count("Failed to save config: Cannot replace the damaged"), 2u);
  EXPECT_EQ(f.config_text(), damaged);
  EXPECT_EQ(f.dir.entries(), std::set<std::string>{"config"});
  EXPECT_FALSE(read_bytes(f.config.path().string() + ".bak"));
}

// Unknown members whose written form would differ from the file's text keep that text; the
// others are written in the written form.
TEST(ConfigurationDamageTest, UnknownMembersBeyondTheWrittenFormKeepTheirStoredText) {
  SettingsFixture f;
  const std::string hebrew(1000, 'x');
  const std::string big_text = "\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d " + hebrew + "\"";
  f.write_config("{\"big\": -9223372036854775809, \"huge\": 123456789012345678901234567890, \"he\": " + big_text +
                 ", \"nested\": {\"k\": [1.50, \"\xc3\xa9\"]}, \"plain\": [1,2], \"fix_numbers\": 1}");
  f.config.save_debug_mode(true);
  EXPECT_EQ(f.config_text(), "{\"big\": -9223372036854775809, \"huge\": 123456789012345678901234567890, \"he\": " +
                                 big_text + ", \"nested\": {\"k\": [1.50, \"\xc3\xa9\"]}, \"plain\": [1, 2], " +
                                 "\"fix_numbers\": 1, \"debug_mode\": 1}");
}

TEST(ConfigJsonParseTest, LinesAndSalvageOfDamagedTexts) {
  const ParsedConfig whole = parse_config_text("{\"a\": [1, {\"b\": null}], \"c\": \"\\u00e9\"}");
  EXPECT_FALSE(whole.damaged_line);
  EXPECT_EQ(whole.value, json::parse("{\"a\": [1, {\"b\": null}], \"c\": \"\\u00e9\"}"));
  // A member being read when the text breaks off is left out.
  const ParsedConfig cut = parse_config_text("{\"a\": 1,\r\n\"b\": [1, 2,\n\"c\" 3]}");
  EXPECT_EQ(cut.damaged_line, 3u);
  EXPECT_EQ(cut.value, json::parse("{\"a\": 1}"));
  EXPECT_THAT(cut.error, HasSubstr("parse error"));
}

}  // namespace
}  // namespace mirvane
