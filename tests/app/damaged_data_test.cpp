#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/application_rig.h"
#include "platform/ansi_codepage.h"
#include "platform/atomic_file.h"
#include "support/log_capture.h"
#include "text/arabic_shaper_profile.h"
#include "text/utf.h"

namespace mirvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Bytes that are text in no code page the tests run under.
const std::string kNotText = "\xff\xfe\x81\x8d\x8f\x90\x9d";

const char* const kDataFiles[] = {"config/configuration.json", "config/apps_list.txt",
                                  "config/special_char_con_write.txt"};

// What a session on a data directory shows: it types Arabic into a target application, copies a
// Hebrew and Arabic text elsewhere and brings the target back, then opens and closes More
// options and the Apps List (the user's "save"), optionally adding an application first.
struct Session {
  std::u32string typed;
  std::u16string pasted;
  std::map<std::string, std::string> files;  // after the save
  std::vector<std::string> apps;             // in memory after the save
  std::vector<SimMessageBoxes::Shown> boxes;
  std::vector<std::string> log;
};

struct SessionOptions {
  std::function<void(const fs::path&)> damage;
  bool add_app = false;
  bool writes_fail = false;  // as in a read-only data directory
};

Session run_session(const SessionOptions& o) {
  LogCapture capture;
  AppRig rig(AppRigOptions().with_layout(0x401).with_damage(o.damage));
  SimDesktop& desktop = rig.session.desktop;
  desktop.window("Adobe Photoshop 2025");
  rig->start_or_stop();
  EXPECT_TRUE(rig.tick());
  desktop.type(U"\u0633\u0644\u0627\u0645 12");
  Session s;
  s.typed = desktop.show().text;

  desktop.window("Notes");
  EXPECT_TRUE(rig.tick());
  desktop.copy(u"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645");
  EXPECT_TRUE(rig.tick());
  desktop.window("Adobe Photoshop 2025");
  EXPECT_TRUE(rig.tick());
  s.pasted = desktop.clipboard().text().value_or(u"<none>");

  {
    std::optional<AtomicWriteFault> fault;
    if (o.writes_fail) fault.emplace(AtomicWriteStep::Open);
    UserInterface& ui = rig.ui();
    ui.more_options.open();
    ui.apps_list.open();
    if (o.add_app) {
      ui.apps_list.open_insert_dialog();
      ui.apps_list.set_insert_entry("My Editor");
      ui.apps_list.add_inserted_row();
    }
    ui.apps_list.close();
    ui.more_options.close();
  }
  for (const char* name : kDataFiles) s.files[name] = read_bytes(rig.data / name).value_or("<missing>");
  s.apps = *rig->lists.apps_to_interact.get();
  s.boxes = desktop.message_boxes().shown();
  s.log = capture.messages();
  return s;
}

void replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = *read_bytes(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  write_bytes(file, text.replace(at, from.size(), to));
}

std::function<void(const fs::path&)> in_config(std::string from, std::string to) {
  return [=](const fs::path& data) { replace(data / "config/configuration.json", from, to); };
}

struct DamageCase {
  const char* name;
  SessionOptions options;
  const char* logged;  // a line of the log holds this
};

// Each damage: the program starts, types and converts as with the installed data, and the save
// that follows leaves every data file as the damaged directory held it.
TEST(DamagedDataFiles, StartTypeConvertAndSaveAsWithIntactDataLosingNothing) {
  // Where every byte is text in the code page, a list cannot hold a line outside it.
  const bool lists_can_hold_bad_bytes = !ansi_to_utf8(kNotText);
  const Session intact = run_session({});
  ASSERT_THAT(intact.log, ::testing::Not(::testing::Contains(HasSubstr("Failed"))));
  ASSERT_NE(intact.pasted, u"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645");

  const fs::path source = fs::path(MIRVANE_SOURCE_DIR) / "data";
  const DamageCase cases[] = {
      {"fractional flag, group 1", {in_config("\"start_in_running\": 0", "\"start_in_running\": 2.5")},
       "'start_in_running' must be a flag"},
      {"flag beyond the integer range", {in_config("\"fix_numbers\": 1", "\"fix_numbers\": 1e+30")},
       "'fix_numbers' must be a flag"},
      {"text for a flag, group 2", {in_config("\"optimize_for_arabic\": 1", "\"optimize_for_arabic\": \"1\"")},
       "'optimize_for_arabic' must be a flag"},
      {"null mode, group 3", {in_config("\"interact_all_apps\": 0", "\"interact_all_apps\": null")},
       "'interact_all_apps' must be a flag"},
      {"list for a shaping flag, group 4",
       {in_config("\"tashkeel_in_copy_paste\": 0", "\"tashkeel_in_copy_paste\": [0]")},
       "'tashkeel_in_copy_paste' must be a flag"},
      {"number for the font, group 6", {in_config("\"textpic_font\": \"David\"", "\"textpic_font\": 5")},
       "'textpic_font' must be a text"},
      {"number out of range, group 6", {in_config("\"textpic_size\": 24", "\"textpic_size\": 99999999999")},
       "'textpic_size' is out of range"},
      {"text for debug mode, group 7", {in_config("\"debug_mode\": 0", "\"debug_mode\": \"off\"")},
       "'debug_mode' must be a flag"},
      {"boolean line length", {in_config("\"line_break_spinbox_value\": 50", "\"line_break_spinbox_value\": true")},
       "'line_break_spinbox_value' must be a whole number or a text"},
      {"line length 0 with auto line break",
       {[](const fs::path& data) {
         replace(data / "config/configuration.json", "\"auto_line_break\": 0", "\"auto_line_break\": 1");
         replace(data / "config/configuration.json", "\"line_break_spinbox_value\": 50",
                 "\"line_break_spinbox_value\": 0");
       }},
       "wrapped at 50 characters"},
      {"bad byte in the apps list",
       {[](const fs::path& data) { replace(data / "config/apps_list.txt", "figma\r\n", "my caf" + kNotText + " tool\r\n"); }},
       "Line 9 of"},
      {"bad byte in the special characters",
       {[](const fs::path& data) { replace(data / "config/special_char_con_write.txt", "\r\n63\r\n", "\r\n" + kNotText + "\r\n"); }},
       "Line 18 of"},
      {"broken profile",
       {[](const fs::path& data) { replace(data / "aconfig/default-config.ini", "tatweel = keep", "tatweel = maybe"); }},
       "default-config.ini:"},
      {"oversized profile",
       {[](const fs::path& data) {
         const fs::path p = data / "aconfig/copy-paste-config.ini";
         write_bytes(p, *read_bytes(p) + std::string(kMaxProfileBytes, ';'));
       }},
       "larger than 1 MiB"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).find("bad byte") != std::string::npos && !lists_can_hold_bad_bytes) continue;
    const TempDir scratch;
    const fs::path damaged = copy_data_dir(scratch);
    c.options.damage(damaged);
    const Session s = run_session(c.options);
    EXPECT_THAT(s.log, ::testing::Contains(HasSubstr(c.logged)));
    EXPECT_EQ(s.typed, intact.typed);
    EXPECT_EQ(s.pasted, intact.pasted);
    // A damaged file stays as it was; the others are saved as from the installed data (which
    // adds the special characters' last line end).
    for (const char* name : kDataFiles) {
      const std::string before = *read_bytes(damaged / name);
      EXPECT_EQ(s.files.at(name), before == *read_bytes(source / name) ? intact.files.at(name) : before) << name;
    }
    EXPECT_NE(std::find(s.apps.begin(), s.apps.end(), "adobe photoshop"), s.apps.end());
    EXPECT_THAT(s.boxes, ::testing::IsEmpty());
  }
}

// A data directory that refuses every write: the user's change is kept in memory, the files stay
// as they were, and one message box says why.
TEST(DamagedDataFiles, ReadOnlyDirectoryKeepsTheChangeInMemoryAndSaysSoOnce) {
  const Session intact = run_session({});
  const Session s = run_session({.damage = {}, .add_app = true, .writes_fail = true});
  EXPECT_EQ(s.typed, intact.typed);
  EXPECT_EQ(s.pasted, intact.pasted);
  const fs::path installed = fs::path(MIRVANE_SOURCE_DIR) / "data";
  for (const char* name : kDataFiles) EXPECT_EQ(s.files.at(name), *read_bytes(installed / name)) << name;
  EXPECT_THAT(s.log, ::testing::Contains(HasSubstr("Failed to save config")));
  EXPECT_NE(std::find(s.apps.begin(), s.apps.end(), "my editor"), s.apps.end());
  EXPECT_NE(std::find(s.apps.begin(), s.apps.end(), "adobe photoshop"), s.apps.end());
  ASSERT_EQ(s.boxes.size(), 1u) << "the apps list; More options then saves the special characters unchanged";
  EXPECT_TRUE(s.boxes[0].error);
  EXPECT_THAT(s.boxes[0].text, HasSubstr("could not be saved"));
  EXPECT_THAT(s.boxes[0].text, HasSubstr("apps_list.txt"));
}

// A configuration.json that cannot be read: the program starts with what it could read, says so
// once, and the More options close that follows writes a fresh file, so the change survives
// the restart; the damaged file stays beside it.
TEST(DamagedConfiguration, ChangeSurvivesTheRestartTheFileIsKeptAndTheUserToldOnce) {
  const std::string installed = *read_bytes(fs::path(MIRVANE_SOURCE_DIR) / "data/config/configuration.json");
  auto damaged = [&](const std::string& from, const std::string& to) {
    std::string text = installed;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  std::string utf16 = "\xFF\xFE";
  for (char c : installed) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"trailing comma", damaged("}", ",\n}")},
      {"comment", damaged("{", "{\n// my settings\n")},
      {"NaN", damaged("\"textpic_size\": 24", "\"textpic_size\": NaN")},
      {"1e400", damaged("\"textpic_size\": 24", "\"textpic_size\": 1e400")},
      {"nesting deeper than 512", damaged("{", "{\"deep\": " + std::string(600, '[') + std::string(600, ']') + ", ")},
      {"UTF-16", utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> after;
    {
      AppRig rig(AppRigOptions().with_config(c.file));
      const auto boxes = rig.session.desktop.message_boxes().shown();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(boxes[0].error);
      EXPECT_THAT(boxes[0].text, HasSubstr("configuration.json': line "));
      EXPECT_THAT(boxes[0].text, HasSubstr("configuration.json.bak"));
      UserInterface& ui = rig.ui();
      ui.more_options.open();
      ui.set_check("start_minimized", true);
      ui.more_options.close();
      EXPECT_EQ(rig.session.desktop.message_boxes().shown().size(), 1u);
      for (const char* name : {"configuration.json", "configuration.json.bak"})
        after[name] = read_bytes(rig.data / "config" / name).value_or("<missing>");
    }
    EXPECT_EQ(after["configuration.json.bak"], c.file);
    AppRig restarted(AppRigOptions().with_config(after["configuration.json"]).with_damage([&](const fs::path& data) {
      write_bytes(data / "config/configuration.json.bak", after["configuration.json.bak"]);
    }));
    EXPECT_EQ(restarted.settings().start_minimized, 1);
    EXPECT_TRUE(restarted.window().minimized);
    EXPECT_THAT(restarted.session.desktop.message_boxes().shown(), ::testing::IsEmpty());
    EXPECT_EQ(*read_bytes(restarted.data / "config/configuration.json.bak"), c.file);
  }
}

// An Apps List entry the code page cannot hold (Hebrew under code page 1252) stays a target for
// the rest of the run, and the user is told once that the file cannot store it.
TEST(DamagedDataFiles, AppsListEntryTheCodePageCannotHoldStaysATargetAndIsToldOnce) {
  const std::string entry = "\xd7\xa2\xd7\x95\xd7\xa8\xd7\x9a \xd7\x95\xd7\x99\xd7\x93\xd7\x90\xd7\x95";
  if (utf8_to_ansi(entry)) GTEST_SKIP() << "the system code page holds Hebrew";
  AppRig rig(AppRigOptions().with_layout(0x40d));
  UserInterface& ui = rig.ui();
  for (int round = 0; round < 2; ++round) {
    ui.more_options.open();
    ui.apps_list.open();
    if (round == 0) {
      ui.apps_list.open_insert_dialog();
      ui.apps_list.set_insert_entry(entry);
      ui.apps_list.add_inserted_row();
    }
    EXPECT_THAT(rig.ui().widgets().apps_list_rows, ::testing::Contains(entry));
    ui.apps_list.close();
    ui.more_options.close();
  }
  const auto boxes = rig.session.desktop.message_boxes().shown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0].text, HasSubstr("apps_list.txt' cannot store"));
  EXPECT_THAT(boxes[0].text, HasSubstr(entry));

  SimDesktop& desktop = rig.session.desktop;
  desktop.window(entry + " - project1");
  rig->start_or_stop();
  ASSERT_TRUE(rig.tick());
  EXPECT_TRUE(rig->engine.to_interact.load());
}

}  // namespace
}  // namespace mirvane::testing
