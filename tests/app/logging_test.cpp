/*
 * Follows log records from formatting to delivery, without files or set-up. A logged message
 * becomes a stamped record that is passed to the registered sinks. Sinks and clock are set through
 * free functions and outlast a test body, so what a test adds by hand it also takes out before it
 * ends.
 */
#include "base/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace mirvane {
namespace {

using ::testing::ElementsAre;

TEST(LogLineTest, StampIsZeroPaddedAndFollowedByTheLevelName) {
  struct Case {
    LocalDateTime time;
    LogLevel level;
    const char* message;
    const char* line;
  };
  // Milliseconds pad to three digits (6 gives 006) and years to four (999 gives 0999); an empty
  // message still leaves the space after the level name.
  const Case cases[] = {
      {{2026, 1, 2, 3, 4, 5, 6}, LogLevel::Warning, "Clear buffer", "2026-01-02 03:04:05,006 WARNING Clear buffer"},
      {{999, 12, 31, 23, 59, 59, 999}, LogLevel::Debug, "x", "0999-12-31 23:59:59,999 DEBUG x"},
      {{2026, 10, 11, 12, 0, 0, 40}, LogLevel::Info, "", "2026-10-11 12:00:00,040 INFO "},
      // A message with line ends is kept as it is.
      {{2026, 1, 1, 0, 0, 0, 0}, LogLevel::Warning, "a\nb\r\nc", "2026-01-01 00:00:00,000 WARNING a\nb\r\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_log_line({c.level, c.time, c.message}), c.line);
}

// A sink that logs while it writes (a rotation failure, say) must neither deadlock nor reorder.
TEST(LogSinkTest, RecordLoggedFromInsideASinkFollowsTheCurrentRecord) {
  // The inner record comes back to this sink too; the check on "outer" stops it from logging
  // without end.
  struct Chatty final : LogSink {
    void write(const LogRecord& record) override {
      if (record.message == "outer") log_warning("inner");
    }
  };
  // One capture on each side of the chatty sink: if "inner" were delivered at once, the later
  // capture would see it before "outer".
  LogCapture before;
  auto chatty = std::make_shared<Chatty>();
  add_log_sink(chatty);
  LogCapture after;
  log_warning("outer");
  log_warning("next");
  remove_log_sink(chatty.get());
  EXPECT_THAT(before.messages(), ElementsAre("outer", "inner", "next"));
  EXPECT_THAT(after.messages(), ElementsAre("outer", "inner", "next"));
}

// Every sink sees a record with the same stamp, taken from the log clock.
TEST(LogSinkTest, RecordsAreStampedByTheLogClock) {
  struct Stamps final : LogSink {
    void write(const LogRecord& record) override { lines.push_back(format_log_line(record)); }
    std::vector<std::string> lines;
  };
  // Only local_time() matters for the stamp; the other overrides are there to make the class
  // concrete.
  struct FixedClock final : Clock {
    Millis now() override { return Millis(0); }
    LocalDateTime local_time() override { return {2030, 5, 6, 7, 8, 9, 10}; }
    void sleep_for(Millis) override {}
    std::unique_ptr<ClockEvent> make_event() override { return nullptr; }
    void spawn(std::string, std::function<void()>) override {}
  } clock;
  auto stamps = std::make_shared<Stamps>();
  add_log_sink(stamps);
  set_log_clock(&clock);
  log_warning("stamped");
  // The clock was registered by address and is a local object, so it must be unset before the test
  // returns.
  set_log_clock(nullptr);
  remove_log_sink(stamps.get());
  EXPECT_THAT(stamps->lines, ElementsAre("2030-05-06 07:08:09,010 WARNING stamped"));
}

}  // namespace
}  // namespace mirvane
