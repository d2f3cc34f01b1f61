#include "platform/x11/xdg_autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/platform_error.h"
#include "platform/atomic_file.h"
#include "settings/test_files.h"

namespace mirvane::x11 {
namespace {

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(XdgAutostart, ExecNamesAnInstalledProgramAloneAndQuotesAPathAsDesktopEntriesRequire) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/mirvane", "mirvane"},
      {"/home/dana/build/linux/mirvane/mirvane", "/home/dana/build/linux/mirvane/mirvane"},
      {"/opt/My Tools/mirvane", "\"/opt/My Tools/mirvane\""},
      // Quoted, then the string value's own escape doubles each backslash.
      {"/tmp/a$b\\c/mirvane", "\"/tmp/a\\\\$b\\\\\\\\c/mirvane\""},
      {"/tmp/say \"hi\"/mirvane", "\"/tmp/say \\\\\"hi\\\\\"/mirvane\""},
      {"/tmp/100%/mirvane", "/tmp/100%%/mirvane"},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgAutostart("/x/mirvane.desktop", c.program).exec_line(), c.exec) << c.program;
}

TEST(XdgAutostart, TheEntryLiesInTheConfigHomeElseInDotConfigOfHome) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    const char* path;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/home/dana/cfg"}, {"HOME", "/home/dana"}}, "/home/dana/cfg/autostart/mirvane.desktop"},
      {{{"HOME", "/home/dana"}}, "/home/dana/.config/autostart/mirvane.desktop"},
      // Relative or empty: not a valid base directory.
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/dana"}}, "/home/dana/.config/autostart/mirvane.desktop"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/dana"}}, "/home/dana/.config/autostart/mirvane.desktop"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(autostart_entry_path(lookup), std::filesystem::path(c.path)) << c.path;
  }
}

TEST(XdgAutostart, TurnedOnWritesTheEntryWithItsFolderAndTurnedOffRemovesIt) {
  mirvane::testing::TempDir dir;
  XdgAutostart autostart(dir / "cfg" / "autostart" / "mirvane.desktop", "/usr/bin/mirvane");
  EXPECT_FALSE(autostart.enabled());
  autostart.set_enabled(true);
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(read_text(autostart.entry()),
            "[Desktop Entry]\nType=Application\nName=Mirvane\n"
            "Comment=Right-to-left typing and copied text for left-to-right applications\nExec=mirvane\n"
            "Icon=mirvane\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  autostart.set_enabled(true);  // again: the same entry, no temporary left beside it
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart.entry().parent_path()), {}), 1);
  autostart.set_enabled(false);
  EXPECT_FALSE(std::filesystem::exists(autostart.entry()));
  EXPECT_FALSE(autostart.enabled());
  autostart.set_enabled(false);  // off stays off
}

TEST(XdgAutostart, AnEntryTheDesktopSwitchedOffCountsAsOffAndTurningOnReplacesIt) {
  mirvane::testing::TempDir dir;
  std::filesystem::create_directories(dir / "autostart");
  XdgAutostart autostart(dir / "autostart" / "mirvane.desktop", "/usr/bin/mirvane");
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    write_file_atomically(autostart.entry(), std::string("[Desktop Entry]\r\nExec=mirvane\r\n") + off + "\r\n");
    EXPECT_FALSE(autostart.enabled()) << off;
  }
  autostart.set_enabled(true);
  EXPECT_TRUE(autostart.enabled());
}

TEST(XdgAutostart, AFailedWriteLeavesThePreviousEntryWholeAndSaysWhy) {
  mirvane::testing::TempDir dir;
  std::filesystem::create_directories(dir / "autostart");
  XdgAutostart autostart(dir / "autostart" / "mirvane.desktop", "/usr/bin/mirvane");
  const std::string before = "[Desktop Entry]\nHidden=true\n";
  write_file_atomically(autostart.entry(), before);
  {
    AtomicWriteFault fault(AtomicWriteStep::Replace);
    EXPECT_THROW(autostart.set_enabled(true), PlatformError);
  }
  EXPECT_EQ(read_text(autostart.entry()), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "autostart"), {}), 1);

  // Its folder cannot be made (a file stands in the way), and without a home there is no place.
  std::ofstream(dir / "blocked") << "";
  EXPECT_THROW(XdgAutostart(dir / "blocked" / "autostart" / "mirvane.desktop", "/usr/bin/mirvane").set_enabled(true),
               PlatformError);
  XdgAutostart nowhere({}, "/usr/bin/mirvane");
  EXPECT_FALSE(nowhere.enabled());
  EXPECT_THROW(nowhere.set_enabled(true), PlatformError);
}

}  // namespace
}  // namespace mirvane::x11
