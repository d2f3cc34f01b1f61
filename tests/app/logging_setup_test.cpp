#include "app/logging_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/debug_logging.h"
#include "log_test_support.h"
#include "platform/sim/sim_clock.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kHome = "USERPROFILE";
#else
constexpr const char* kHome = "HOME";
#endif

TEST(LogDirectoryTest, AppDataElseTheHomeDirectoryFollowedByMirvane) {
  TempDir temp;
  const std::string appdata = path_to_utf8(temp.path() / "roaming");
  const std::string home = path_to_utf8(temp.path() / "home");
  struct Case {
    std::map<std::string, std::string> environment;
    fs::path expected;
  };
  // An empty APPDATA counts as unset, so the third case falls back to the home directory; with
  // neither variable the result is an empty path.
  const Case cases[] = {
      {{{"APPDATA", appdata}, {kHome, home}}, temp.path() / "roaming" / "Mirvane"},
      {{{kHome, home}}, temp.path() / "home" / "Mirvane"},
      {{{"APPDATA", ""}, {kHome, home}}, temp.path() / "home" / "Mirvane"},
      {{}, fs::path()},
  };
  for (const Case& c : cases) EXPECT_EQ(log_directory_for(fake_environment(c.environment)), c.expected);
}

// The folder name is outside every ANSI code page: the paths must stay wide on Windows.
TEST(LoggingSetupTest, CreatesTheDirectoryWithItsParentsAndAnEmptyMainLog) {
  TempDir temp;
  SimClock clock;
  // Neither "a" nor the folder below it exists yet, so set-up has to create three levels, Mirvane
  // included.
  const std::string appdata = path_to_utf8(temp.path()) + "/a/\u05d1\u0627";
  auto logging = setup_logging(clock, fake_environment({{"APPDATA", appdata}}));
  const fs::path main_log = temp.path() / "a" / path_from_utf8("\u05d1\u0627") / "Mirvane" / "mirvane.log";
  EXPECT_EQ(logging->log_directory(), main_log.parent_path());
  EXPECT_TRUE(logging->main_log_open());
  ASSERT_TRUE(fs::exists(main_log));
  EXPECT_EQ(fs::file_size(main_log), 0u);
}

TEST(LoggingSetupTest, StandardErrorGetsTheSameLines) {
  SimClock clock{{2026, 3, 4, 5, 6, 7, 89}};
  // Without a directory set-up logs a warning of its own, so the capture starts after it and holds
  // one line only.
  auto logging = setup_logging(clock, fake_environment({}));
  ::testing::internal::CaptureStderr();
  log_warning("to standard error");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "2026-03-04 05:06:07,089 WARNING to standard error\n");
}

// A log directory that cannot be created (here a file stands in its way, which holds even for
// a privileged user) leaves start-up going with standard error, and debug logging stays off.
TEST(LoggingSetupTest, UnusableLogDirectoryLeavesLoggingOnTheOtherDestinations) {
  TempDir temp;
  std::ofstream(temp.path() / "file") << "in the way";
  SimClock clock;
  LogCapture capture;
  auto logging = setup_logging(clock, fake_environment({{"APPDATA", path_to_utf8(temp.path() / "file")}}));
  EXPECT_FALSE(logging->main_log_open());
  EXPECT_TRUE(capture.contains("Cannot create log directory"));
  log_warning("still logged");
  EXPECT_TRUE(capture.contains("still logged"));

  DebugLogging debug(clock, logging->log_directory());
  debug.enable_debug_logging();
  EXPECT_EQ(debug.debug_log_path(), std::nullopt);
  EXPECT_EQ(log_threshold(), LogLevel::Info);
  EXPECT_TRUE(capture.contains("Cannot open log file"));
}

TEST(LoggingSetupTest, NoKnownDirectoryLogsToStandardErrorOnly) {
  SimClock clock;
  LogCapture capture;
  auto logging = setup_logging(clock, fake_environment({}));
  EXPECT_FALSE(logging->main_log_open());
  EXPECT_TRUE(logging->log_directory().empty());
  EXPECT_TRUE(capture.contains("Cannot find the log directory"));
  // A file name joined to an empty directory would be relative to the working directory; nullopt
  // shows debug logging did not start there.
  DebugLogging debug(clock, logging->log_directory());
  debug.enable_debug_logging();
  EXPECT_EQ(debug.debug_log_path(), std::nullopt);
}

}  // namespace
}  // namespace mirvane
