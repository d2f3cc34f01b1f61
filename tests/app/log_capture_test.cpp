#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace mirvane {
namespace {

using ::testing::ElementsAre;

TEST(LogCaptureTest, CollectsRecordsAtOrAboveTheThresholdInOrder) {
  LogCapture capture;
  log_warning("first");
  log_debug("below the threshold");
  log_message(LogLevel::Warning, "second — with a dash");
  EXPECT_THAT(capture.messages(), ElementsAre("first", "second — with a dash"));
  EXPECT_TRUE(capture.contains("with a"));
  EXPECT_FALSE(capture.contains("below"));
  // Counts records, not occurrences: "first" holds one s and the other message two, yet the result
  // is 2.
  EXPECT_EQ(capture.count("s"), 2u);
}

TEST(LogCaptureTest, GivenLevelLowersTheThresholdForItsLifetimeOnly) {
  {
    LogCapture capture(LogLevel::Debug);
    log_debug("seen");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, LogLevel::Debug);
  }
  EXPECT_EQ(log_threshold(), LogLevel::Info);
  LogCapture after;
  log_debug("not seen");
  EXPECT_TRUE(after.messages().empty());
}

TEST(LogCaptureTest, SeesRecordsOfOtherThreadsAndStopsWhenDestroyed) {
  auto outer = std::make_unique<LogCapture>();
  LogCapture inner;
  std::thread([] { log_warning("from a thread"); }).join();
  // The older capture goes first here, so captures need not end in reverse order.
  outer.reset();
  log_warning("after the outer capture ended");
  EXPECT_THAT(inner.messages(), ElementsAre("from a thread", "after the outer capture ended"));
}

}  // namespace
}  // namespace mirvane
