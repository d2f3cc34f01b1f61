#include "app/linux_folders.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_test_support.h"

// The Linux program's rule: POSIX paths and the XDG variables.
#ifndef _WIN32
namespace mirvane {
namespace {

namespace fs = std::filesystem;

// Which layout the executable's place gives, and where each folder then is.
TEST(LinuxProgramFolders, InstalledOnlyInABinFolderBesideShareMirvane) {
  TempDir temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "usr/share/mirvane/factory/config");
  fs::create_directories(root / "opt/bin");                 // a bin without share/mirvane
  fs::create_directories(root / "build/linux/mirvane/config");  // the build tree
  fs::create_directories(root / "share/mirvane");           // beside the build folder, not bin
  const std::string home = (root / "home").string();
  struct Case {
    const char* where;
    fs::path executable_dir;
    std::map<std::string, std::string> environment;
    ProgramFolders expected;
  };
  const Case cases[] = {
      {"installed, XDG defaults", root / "usr/bin", {{"HOME", home}},
       {root / "usr/share/mirvane", root / "home/.config/mirvane", root / "home/.local/state/mirvane", true}},
      {"installed, XDG folders set", root / "usr/bin",
       {{"HOME", home}, {"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_STATE_HOME", "/x/state"}},
       {root / "usr/share/mirvane", "/x/conf/mirvane", "/x/state/mirvane", true}},
      {"installed, relative or empty XDG values ignored", root / "usr/bin",
       {{"HOME", home}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_STATE_HOME", ""}},
       {root / "usr/share/mirvane", root / "home/.config/mirvane", root / "home/.local/state/mirvane", true}},
      {"installed, no HOME but XDG_CONFIG_HOME", root / "usr/bin", {{"XDG_CONFIG_HOME", "/x/conf"}},
       {root / "usr/share/mirvane", "/x/conf/mirvane", fs::path(), true}},
      {"build tree", root / "build/linux/mirvane", {{"HOME", home}},
       {root / "build/linux/mirvane", root / "build/linux/mirvane/config", fs::path(), false}},
      {"a bin folder without share/mirvane", root / "opt/bin", {{"HOME", home}},
       {root / "opt/bin", root / "opt/bin/config", fs::path(), false}},
  };
  for (const Case& c : cases) {
    const ProgramFolders got = linux_program_folders(c.executable_dir, fake_environment(c.environment));
    EXPECT_EQ(got.data, c.expected.data) << c.where;
    EXPECT_EQ(got.config, c.expected.config) << c.where;
    EXPECT_EQ(got.logs, c.expected.logs) << c.where;
    EXPECT_EQ(got.installed, c.expected.installed) << c.where;
  }
  EXPECT_THROW(linux_program_folders(root / "usr/bin", fake_environment({{"XDG_CONFIG_HOME", "rel"}})),
               std::runtime_error);
  EXPECT_NO_THROW(linux_program_folders(root / "opt/bin", fake_environment({})));
}

}  // namespace
}  // namespace mirvane
#endif
