// What a session of use leaves in the logs: with debug mode off the main log holds failures and
// start, stop, restart and exit, never a window title or a note per key; debug mode tells all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/logging_setup.h"
#include "base/system_clock.h"
#include "application_rig.h"
#include "log_test_support.h"

namespace mirvane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Records the thread each record is written on.
struct ThreadSink final : LogSink {
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex);
    threads.push_back(std::this_thread::get_id());
  }
  std::size_t count_on(std::thread::id thread) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(threads.begin(), threads.end(), thread));
  }
  std::mutex mutex;
  std::vector<std::thread::id> threads;
};

constexpr const char* kDocument = "Quarterly Layoffs Draft.psd - Adobe Photoshop";
constexpr const char* kStatement = "Bank statement 7731.pdf - Viewer";
// What the log may not hold without debug mode: both titles (lower-cased, as the watchdog reads
// them) and the engine's notes for the Hebrew word and the digits typed.
const char* const kPrivate[] = {"quarterly layoffs", "bank statement", "Fixed hebrew char", "I pressed left",
                                "Cleared buffer after number", "Window in front", "Keyboard layout"};

struct Session {
  // Logging is set up first, as the program does, and stamps by the system clock here.
  explicit Session(bool debug_mode)
      : logging(setup_logging(stamps, fake_environment({{"APPDATA", path_to_utf8(appdata.path())}}))),
        rig(AppRigOptions().with_layout(0x40d).with_config(debug_mode ? R"({"debug_mode": 1})" : R"({"debug_mode": 0})")) {
    add_log_sink(threads);
  }
  ~Session() { remove_log_sink(threads.get()); }

  // Types into a target window, copies there, and goes to another window. The keys are handled
  // on this (the driver's) thread, as the hook thread handles them on Windows.
  void use() {
    SimDesktop& desktop = rig.session.desktop;
    rig->start_or_stop();
    desktop.window(kDocument);
    ASSERT_TRUE(rig.tick());
    const std::size_t before = threads->count_on(std::this_thread::get_id());
    desktop.type(U"\u05E9\u05DC\u05D5\u05DD 12 ");
    written_while_typing = threads->count_on(std::this_thread::get_id()) - before;
    desktop.copy(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    ASSERT_TRUE(rig.tick());
    desktop.window(kStatement);
    ASSERT_TRUE(rig.tick());
    desktop.advance(1s);
  }

  std::vector<std::string> main_log() { return read_log_lines(logging->log_directory() / "mirvane.log"); }

  TempDir appdata;
  SystemClock stamps;
  std::unique_ptr<LoggingSetup> logging;
  AppRig rig;
  std::shared_ptr<ThreadSink> threads = std::make_shared<ThreadSink>();
  // Records written on this thread while the keys were handled on it.
  std::size_t written_while_typing = 0;
};

TEST(LogPrivacy, WithoutDebugModeTheMainLogHoldsNoTitleAndNoNotePerKey) {
  Session s(false);
  s.use();
  const std::vector<std::string> lines = s.main_log();
  EXPECT_THAT(lines, Contains(HasSubstr("INFO Started")));
  for (const char* text : kPrivate) EXPECT_THAT(lines, Not(Contains(HasSubstr(text)))) << text;
  EXPECT_THAT(lines, Not(Contains(HasSubstr(" DEBUG "))));
}

TEST(LogPrivacy, DebugModeWritesTitlesAndNotesToBothFilesButNoneOnTheKeyThread) {
  Session s(true);
  s.use();
  // The engine made its notes while handling the keys on this thread; none was written here.
  EXPECT_EQ(s.written_while_typing, 0u);

  const std::optional<std::string> debug_log = s.rig->debug_logging.debug_log_path();
  ASSERT_TRUE(debug_log);
  const std::vector<std::string> debug_lines = read_log_lines(path_from_utf8(*debug_log));
  const std::vector<std::string> main_lines = s.main_log();
  for (const char* text : {"DEBUG Window in front: quarterly layoffs draft.psd - adobe photoshop",
                           "DEBUG Window in front: bank statement 7731.pdf - viewer", "DEBUG Keyboard layout: 0x40d",
                           "DEBUG Fixed hebrew char | on_new_line=False chars=4", "DEBUG I pressed left for you"}) {
    EXPECT_THAT(debug_lines, Contains(HasSubstr(text))) << text;
    EXPECT_THAT(main_lines, Contains(HasSubstr(text))) << text;
  }
}

}  // namespace
}  // namespace mirvane::testing
