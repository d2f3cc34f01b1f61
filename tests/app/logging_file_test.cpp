#include "base/logging_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logging_setup.h"
#include "log_test_support.h"
#include "platform/ansi_codepage.h"
#include "platform/sim/sim_clock.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class MainLogTest : public ::testing::Test {
 protected:
  fs::path log_dir() const { return temp_.path() / "Mirvane"; }
  fs::path main_log() const { return log_dir() / "mirvane.log"; }
  fs::path backup(int n) const { return log_dir() / ("mirvane.log." + std::to_string(n)); }
  std::unique_ptr<LoggingSetup> set_up(MainLogOptions options = {}) {
    return setup_logging(clock_, fake_environment({{"APPDATA", path_to_utf8(temp_.path())}}), std::move(options));
  }
  void prefill(std::size_t bytes) {
    fs::create_directories(log_dir());
    std::ofstream(main_log(), std::ios::binary) << std::string(bytes, 'x');
  }

  TempDir temp_;
  SimClock clock_{{2026, 3, 4, 5, 6, 7, 89}};
};

TEST_F(MainLogTest, LinesAreStampedOnTheClockAndEndInCrLf) {
  auto logging = set_up();
  log_warning("first");
  clock_.sleep_for(1234ms);
  log_warning("two\nlines");
  log_debug("below the threshold");
  EXPECT_EQ(read_bytes(main_log()),
            "2026-03-04 05:06:07,089 WARNING first\r\n"
            "2026-03-04 05:06:08,323 WARNING two\nlines\r\n");
}

TEST_F(MainLogTest, NewStartAppendsAndDetachingStopsWriting) {
  prefill(3);
  {
    auto logging = set_up();
    log_warning("appended");
  }
  log_warning("after the set-up ended");
  EXPECT_EQ(read_bytes(main_log()), "xxx2026-03-04 05:06:07,089 WARNING appended\r\n");
}

// The size check counts the encoded line with its CR LF; a line that would reach the limit
// rotates first and opens the fresh file.
TEST_F(MainLogTest, RotatesBeforeALineThatWouldReachTheLimit) {
  const std::string line = "2026-03-04 05:06:07,089 WARNING line\r\n";
  struct Case {
    std::uint64_t limit;
    std::size_t prefill;
    bool rotates;
  };
  const Case cases[] = {
      {100, 100 - line.size(), true},
      {100, 100 - line.size() - 1, false},
      {100, 99, true},
      {kMainLogRotateBytes, kMainLogRotateBytes - line.size(), true},
      {kMainLogRotateBytes, kMainLogRotateBytes - line.size() - 1, false},
      // An empty file takes a line longer than the limit rather than rotating into a backup.
      {10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " prefill " << c.prefill);
    fs::remove_all(log_dir());
    prefill(c.prefill);
    MainLogOptions options;
    options.rotate_at = c.limit;
    auto logging = set_up(std::move(options));
    log_warning("line");
    if (c.rotates) {
      EXPECT_EQ(read_bytes(main_log()), line);
      EXPECT_EQ(fs::file_size(backup(1)), c.prefill);
    } else {
      EXPECT_EQ(fs::file_size(main_log()), c.prefill + line.size());
      EXPECT_FALSE(fs::exists(backup(1)));
    }
  }
}

TEST_F(MainLogTest, KeepsThreeBackupsNewestFirstAndDiscardsTheOldest) {
  MainLogOptions options;
  options.rotate_at = 50;  // every line is longer than half of it: each one rotates
  auto logging = set_up(std::move(options));
  for (int i = 1; i <= 6; ++i) log_warning("line " + std::to_string(i));
  auto only_line = [](const fs::path& p) {
    auto lines = read_log_lines(p);
    return lines.size() == 1 ? lines[0].substr(32) : "?";
  };
  EXPECT_EQ(only_line(main_log()), "line 6");
  EXPECT_EQ(only_line(backup(1)), "line 5");
  EXPECT_EQ(only_line(backup(2)), "line 4");
  EXPECT_EQ(only_line(backup(3)), "line 3");
  EXPECT_FALSE(fs::exists(backup(4)));
}

// Backups that cannot be replaced (held by another program on Windows; here directories in
// their place) stop the rotation without losing anything; writing goes on in the current file
// and the next attempt waits for another limit's worth of lines.
TEST_F(MainLogTest, RotationThatCannotRenameKeepsAppendingToTheCurrentFile) {
  prefill(990);
  for (int n = 1; n <= 3; ++n) {
    fs::create_directories(backup(n));
    std::ofstream(backup(n) / "keep") << n;
  }
  LogCapture capture;
  MainLogOptions options;
  options.rotate_at = 1000;
  auto logging = set_up(std::move(options));
  // Lines of 38 bytes: eleven of them and the warning stay below another 1000 bytes.
  for (int i = 0; i < 11; ++i) log_warning("line");
  EXPECT_EQ(capture.count("Cannot rotate log file"), 1u);
  for (int i = 0; i < 30; ++i) log_warning("line");
  EXPECT_EQ(capture.count("Cannot rotate log file"), 2u);
  const std::string bytes = read_bytes(main_log());
  EXPECT_EQ(bytes.substr(0, 990), std::string(990, 'x'));
  std::size_t lines = 0;
  for (auto pos = bytes.find("WARNING line\r\n"); pos != std::string::npos; pos = bytes.find("WARNING line\r\n", pos + 1))
    ++lines;
  EXPECT_EQ(lines, 41u);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(fs::exists(backup(n) / "keep"));
}

// The main log is in the ANSI code page: what it cannot hold is dropped there and only there.
TEST_F(MainLogTest, RecordTheCodePageCannotHoldIsDroppedFromTheMainLogOnly) {
  LogCapture capture;
  MainLogOptions options;
  options.encode = ascii_only;
  auto logging = set_up(std::move(options));
  log_warning("title \u05e9\u05dc\u05d5\u05dd");
  log_warning("plain");
  EXPECT_THAT(read_log_lines(main_log()), ElementsAre("2026-03-04 05:06:07,089 WARNING plain"));
  EXPECT_THAT(capture.messages(), ElementsAre("title \u05e9\u05dc\u05d5\u05dd", "plain"));
}

// Without an injected encoder the system's code page decides (UTF-8 on Linux, the active code
// page without best fit on Windows).
TEST_F(MainLogTest, DefaultEncodingIsTheSystemCodePage) {
  auto logging = set_up();
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd";
  const std::string latin = "caf\u00e9";
  log_warning(hebrew);
  log_warning(latin);
  std::vector<std::string> expected;
  for (const std::string& m : {hebrew, latin})
    if (auto ansi = utf8_to_ansi("2026-03-04 05:06:07,089 WARNING " + m)) expected.push_back(*ansi);
  EXPECT_EQ(read_log_lines(main_log()), expected);
}

}  // namespace
}  // namespace mirvane
