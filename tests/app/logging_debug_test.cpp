#include "base/debug_logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "app/debug_exit_notice.h"
#include "app/logging_setup.h"
#include "log_test_support.h"
#include "platform/ansi_codepage.h"
#include "base/platform_error.h"
#include "platform/sim/sim_clock.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class DebugLoggingTest : public ::testing::Test {
 protected:
  DebugLoggingTest() { start(); }

  // A fresh start of logging; `options` for the main log.
  void start(MainLogOptions options = {}) {
    // Both old objects go before the new ones are made, debug_ first as the reverse of
    // construction. Assigning alone would set up the new main log while the old one still existed.
    debug_.reset();
    logging_.reset();
    // APPDATA points into temp_, so both logs land in its Mirvane folder.
    logging_ = setup_logging(clock_, fake_environment({{"APPDATA", path_to_utf8(temp_.path())}}), std::move(options));
    debug_ = std::make_unique<DebugLogging>(clock_, logging_->log_directory());
  }

  fs::path log_dir() const { return temp_.path() / "Mirvane"; }
  fs::path main_log() const { return log_dir() / "mirvane.log"; }

  // The stamp of clock_'s starting time. Lines logged after a sleep_for carry a later one.
  static constexpr const char* kStamp = "2026-03-04 05:06:07,089 ";
  static std::string enabled_line(const std::string& path) {
    return std::string(kStamp) + "DEBUG Debug mode enabled \u2014 log: " + path;
  }

  // Members are destroyed in reverse order: the logging objects go before the clock they were
  // given, and the directory is removed last.
  TempDir temp_;
  SimClock clock_{{2026, 3, 4, 5, 6, 7, 89}};
  std::unique_ptr<LoggingSetup> logging_;
  std::unique_ptr<DebugLogging> debug_;
};

TEST_F(DebugLoggingTest, SwitchOnOpensAFileNamedByTheTimeAndAnnouncesItEverywhere) {
  LogCapture capture;
  debug_->enable_debug_logging();
  const fs::path file = log_dir() / "mirvane_debug_20260304_050607.log";
  ASSERT_EQ(debug_->debug_log_path(), path_to_utf8(file));
  EXPECT_EQ(log_threshold(), LogLevel::Debug);
  const std::string line = enabled_line(path_to_utf8(file));
  EXPECT_THAT(read_log_lines(file), ElementsAre(line));
  // The main log holds it in the ANSI code page (U+2014 is in the usual ones).
  EXPECT_THAT(read_log_lines(main_log()), ElementsAre(utf8_to_ansi(line).value_or("(not representable)")));
  // The capture has the default threshold and still gets this debug record, because switching on
  // lowers the threshold before the announcement. It holds the bare message, without stamp and
  // level.
  EXPECT_THAT(capture.messages(), ElementsAre("Debug mode enabled \u2014 log: " + path_to_utf8(file)));
}

TEST_F(DebugLoggingTest, WhileOnEveryRecordGoesToBothFilesAndSwitchOffStops) {
  MainLogOptions ascii;
  ascii.encode = ascii_only;
  start(std::move(ascii));
  debug_->enable_debug_logging();
  const fs::path file = path_from_utf8(*debug_->debug_log_path());
  log_warning("warning while on");
  log_debug("debug while on");
  log_warning("title \u05e9\u05dc\u05d5\u05dd");
  debug_->disable_debug_logging();
  log_warning("warning while off");
  log_debug("debug while off");

  EXPECT_EQ(debug_->debug_log_path(), std::nullopt);
  EXPECT_EQ(log_threshold(), LogLevel::Info);
  const std::string s = kStamp;
  // The UTF-8 debug file keeps what the (here ASCII) main log cannot hold: the title and the
  // announcement with its U+2014.
  EXPECT_THAT(read_log_lines(file),
              ElementsAre(enabled_line(path_to_utf8(file)), s + "WARNING warning while on", s + "DEBUG debug while on",
                          s + "WARNING title \u05e9\u05dc\u05d5\u05dd"));
  EXPECT_THAT(read_log_lines(main_log()),
              ElementsAre(s + "WARNING warning while on", s + "DEBUG debug while on", s + "WARNING warning while off"));
}

TEST_F(DebugLoggingTest, SwitchingOnAgainWithinTheSameSecondAppendsToTheSameFile) {
  debug_->enable_debug_logging();
  const std::string first = *debug_->debug_log_path();
  log_warning("a");
  debug_->disable_debug_logging();
  // 07,089 plus 900 ms is 07,989, still second 07, so the file name is the same. The 100 ms
  // further down lead to 08,089 and a new name.
  clock_.sleep_for(900ms);
  debug_->enable_debug_logging();
  EXPECT_EQ(debug_->debug_log_path(), first);
  log_warning("b");
  debug_->disable_debug_logging();
  clock_.sleep_for(100ms);
  debug_->enable_debug_logging();
  EXPECT_EQ(debug_->debug_log_path(), path_to_utf8(log_dir() / "mirvane_debug_20260304_050608.log"));

  const auto lines = read_log_lines(path_from_utf8(first));
  // Two announcements and two warnings: the second switch-on appended instead of truncating, so
  // the warnings are at 1 and 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(kStamp) + "WARNING a");
  EXPECT_EQ(lines[3], "2026-03-04 05:06:07,989 WARNING b");
}

// Switching on while on must not leave the first file attached.
TEST_F(DebugLoggingTest, SwitchingOnWhileOnDetachesThePreviousFile) {
  debug_->enable_debug_logging();
  const fs::path first = path_from_utf8(*debug_->debug_log_path());
  // Without this second both files would have the same name and the test could not tell them
  // apart.
  clock_.sleep_for(1s);
  debug_->enable_debug_logging();
  log_warning("only in the second");
  EXPECT_EQ(read_log_lines(first).size(), 1u);
  EXPECT_EQ(read_log_lines(path_from_utf8(*debug_->debug_log_path())).size(), 2u);
}

TEST_F(DebugLoggingTest, DebugFileThatCannotBeOpenedLeavesDebugLoggingOffAndTheChoiceSaved) {
  fs::create_directories(log_dir() / "mirvane_debug_20260304_050607.log");  // in the way
  LogCapture capture;
  std::atomic<bool> debug_mode{false};
  std::vector<int> saved;
  debug_->apply_debug_mode(debug_mode, true, [&](int v) { saved.push_back(v); });
  EXPECT_TRUE(debug_mode);
  EXPECT_THAT(saved, ElementsAre(1));
  EXPECT_EQ(debug_->debug_log_path(), std::nullopt);
  EXPECT_EQ(log_threshold(), LogLevel::Info);
  EXPECT_TRUE(capture.contains("Cannot open log file"));
}

TEST_F(DebugLoggingTest, ToggleSavesTheChoiceBeforeSwitchingEvenWhenTheSaveFails) {
  LogCapture capture;
  std::atomic<bool> debug_mode{false};
  std::vector<std::pair<int, bool>> saves;  // value saved, debug file open at that moment
  auto save = [&](int v) { saves.emplace_back(v, debug_->debug_log_path().has_value()); };
  debug_->apply_debug_mode(debug_mode, !debug_mode, save);
  EXPECT_TRUE(debug_mode);
  EXPECT_TRUE(debug_->debug_log_path());
  debug_->apply_debug_mode(debug_mode, !debug_mode, save);
  EXPECT_FALSE(debug_mode);
  EXPECT_FALSE(debug_->debug_log_path());
  // Switching on saves 1 while no file is open yet, switching off saves 0 while the file is still
  // open: the save comes first both times.
  EXPECT_THAT(saves, ElementsAre(std::pair(1, false), std::pair(0, true)));

  // The exception must not leave apply_debug_mode: it is logged, and the switch still takes place.
  debug_->apply_debug_mode(debug_mode, true, [](int) { throw PlatformError("disk gone"); });
  EXPECT_TRUE(capture.contains("Failed to save config: disk gone"));
  EXPECT_TRUE(debug_->debug_log_path());
}

TEST_F(DebugLoggingTest, ExitNoticeNamesTheOpenDebugLogOnlyInDebugMode) {
  // Records the text before it throws, so a failing box still counts as shown.
  struct Boxes final : MessageBoxes {
    void show_info(std::string_view title, std::string_view text) override {
      shown.emplace_back(std::string(title) + "|" + std::string(text));
      if (fail) throw PlatformError("no desktop");
    }
    void show_error(std::string_view, std::string_view) override { ADD_FAILURE(); }
    std::vector<std::string> shown;
    bool fail = false;
  } boxes;
  show_debug_exit_notice(*debug_, true, boxes);  // on in the settings, but no file open
  debug_->enable_debug_logging();
  // The opposite half: a file is open but the flag is off. The notice needs both.
  show_debug_exit_notice(*debug_, false, boxes);
  EXPECT_TRUE(boxes.shown.empty());

  show_debug_exit_notice(*debug_, true, boxes);
  EXPECT_THAT(boxes.shown, ElementsAre("Debug Mode \u2014 Mirvane|Debug log saved to:\n" + *debug_->debug_log_path()));
  boxes.fail = true;
  EXPECT_NO_THROW(show_debug_exit_notice(*debug_, true, boxes));

  debug_->disable_debug_logging();
  boxes.shown.clear();
  show_debug_exit_notice(*debug_, true, boxes);
  EXPECT_TRUE(boxes.shown.empty());
}

// Threads log while the UI thread switches debug logging on and off: every line stays whole,
// each thread's lines keep their order in every file, and nothing is lost from the main log.
TEST_F(DebugLoggingTest, ConcurrentLoggingWhileSwitchingKeepsLinesWholeAndOrdered) {
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::atomic<int> finished{0};
  for (int t = 0; t < kThreads; ++t) {
    clock_.spawn("logger", [t, &finished] {
      for (int i = 0; i < kLines; ++i) log_warning("thread " + std::to_string(t) + " line " + std::to_string(i));
      ++finished;
    });
  }
  int switches = 0;
  while (finished < kThreads) {
    debug_->enable_debug_logging();
    if (switches % 2) log_debug("between");
    debug_->disable_debug_logging();
    ++switches;
  }
  const fs::path debug_file = log_dir() / "mirvane_debug_20260304_050607.log";
  const std::regex warning_line(std::string(kStamp) + "WARNING thread (\\d) line (\\d+)");
  const std::regex debug_line(std::string(kStamp) + "DEBUG (between|Debug mode enabled \u2014 log: .*)");

  // The main log (all lines, ANSI code page) and the debug file (some, UTF-8).
  auto check = [&](const fs::path& file, bool main) {
    SCOPED_TRACE(file.string());
    const bool all_lines = main;
    std::vector<int> next(kThreads, 0);
    std::smatch m;
    for (const std::string& raw : read_log_lines(file)) {
      const std::string line = main ? ansi_to_utf8(raw).value_or(raw) : raw;
      if (std::regex_match(line, m, warning_line)) {
        const int t = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        ASSERT_TRUE(all_lines ? i == next[t] : i >= next[t]) << line;
        next[t] = i + 1;
      } else {
        ASSERT_TRUE(std::regex_match(line, debug_line)) << line;
      }
    }
    if (all_lines) { EXPECT_EQ(next, std::vector<int>(kThreads, kLines)); }
  };
  check(main_log(), true);
  check(debug_file, false);
  EXPECT_GE(switches, 1);
}

}  // namespace
}  // namespace mirvane
