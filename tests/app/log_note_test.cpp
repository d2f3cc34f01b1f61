#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"

namespace mirvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Counts what reaches the log's destinations without draining the notes itself (unlike
// LogCapture), so a test sees when a note is written, and on which thread.
class RecordingSink final : public LogSink {
 public:
  struct Written {
    LogLevel level;
    std::string message;
    std::thread::id thread;
  };
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex_);
    written_.push_back({record.level, std::string(record.message), std::this_thread::get_id()});
  }
  std::vector<Written> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const Written& w : written()) out.push_back(w.message);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Written> written_;
};

class LogNoteTest : public ::testing::Test {
 protected:
  explicit LogNoteTest(LogLevel threshold = LogLevel::Debug) : previous_(log_threshold()) {
    drain_log_notes();  // what earlier tests left
    set_log_threshold(threshold);
    add_log_sink(sink_);
  }
  ~LogNoteTest() override {
    remove_log_sink(sink_.get());
    set_log_threshold(previous_);
  }

  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  LogLevel previous_;
};

// The thread each formatted note was formatted on.
std::vector<std::thread::id> formatted_on;

std::string chars_note(std::int64_t line, std::int64_t chars) {
  formatted_on.push_back(std::this_thread::get_id());
  return "line " + std::to_string(line) + " chars " + std::to_string(chars);
}

TEST_F(LogNoteTest, NoteIsFormattedAndWrittenOnlyByTheDrainAsADebugRecordInOrder) {
  formatted_on.clear();
  log_note("Clear buffer after space");
  log_note(chars_note, 1, 3);
  log_note("I pressed left for you");
  EXPECT_THAT(sink_->written(), IsEmpty()) << "queuing a note writes nothing";
  EXPECT_THAT(formatted_on, IsEmpty()) << "nor formats it";

  std::thread drainer([] { drain_log_notes(); });
  const std::thread::id drainer_id = drainer.get_id();
  drainer.join();
  const auto written = sink_->written();
  ASSERT_THAT(sink_->messages(), ElementsAre("Clear buffer after space", "line 1 chars 3", "I pressed left for you"));
  EXPECT_EQ(written[0].level, LogLevel::Debug);
  EXPECT_NE(written[0].thread, std::this_thread::get_id()) << "written by the draining thread";
  EXPECT_THAT(formatted_on, ElementsAre(drainer_id)) << "formatted there too";
}

TEST_F(LogNoteTest, ARecordLoggedLaterIsWrittenAfterTheNotesQueuedBeforeIt) {
  log_note("Cleared buffer after number");
  log_warning("Could not read the clipboard: busy");
  log_note("Special key pressed");
  EXPECT_THAT(sink_->messages(), ElementsAre("Cleared buffer after number", "Could not read the clipboard: busy"));
  drain_log_notes();
  EXPECT_THAT(sink_->messages(),
              ElementsAre("Cleared buffer after number", "Could not read the clipboard: busy", "Special key pressed"));
}

TEST_F(LogNoteTest, FullQueueDropsAndCountsAndTheDrainSaysHowMany) {
  const std::uint64_t dropped_before = dropped_log_notes();
  for (std::size_t i = 0; i < kLogNoteCapacity + 5; ++i) log_note("note " + std::to_string(i));
  EXPECT_EQ(dropped_log_notes() - dropped_before, 5u);
  drain_log_notes();
  const auto messages = sink_->messages();
  ASSERT_EQ(messages.size(), kLogNoteCapacity + 1);
  EXPECT_EQ(messages.front(), "note 0");
  EXPECT_EQ(messages[kLogNoteCapacity - 1], "note " + std::to_string(kLogNoteCapacity - 1));
  EXPECT_EQ(messages.back(), "5 progress notes were dropped: their queue was full");

  // The queue is usable again, and the same drops are not reported twice.
  log_note("after");
  drain_log_notes();
  EXPECT_EQ(sink_->messages().back(), "after");
  EXPECT_EQ(sink_->messages().size(), kLogNoteCapacity + 2);
}

TEST_F(LogNoteTest, LongNoteIsCutAtItsSlotSize) {
  log_note(std::string(kLogNoteMaxBytes + 40, 'x'));
  drain_log_notes();
  EXPECT_THAT(sink_->messages(), ElementsAre(std::string(kLogNoteMaxBytes, 'x')));
}

TEST_F(LogNoteTest, NotesFromManyThreadsAllArriveWhole) {
  constexpr int kThreads = 4, kNotes = 200;  // fewer than the capacity together
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kNotes; ++i) log_note("thread " + std::to_string(t) + " note " + std::to_string(i));
    });
  std::thread drainer([] {
    for (int i = 0; i < 50; ++i) drain_log_notes();
  });
  for (auto& t : threads) t.join();
  drainer.join();
  drain_log_notes();
  std::vector<int> next(kThreads, 0);
  for (const std::string& m : sink_->messages()) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(m.c_str(), "thread %d note %d", &t, &i), 2) << m;
    EXPECT_EQ(i, next[t]++) << "each thread's notes in its order";
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kNotes));
}

class LogNoteOffTest : public LogNoteTest {
 protected:
  LogNoteOffTest() : LogNoteTest(LogLevel::Info) {}
};

TEST_F(LogNoteOffTest, BelowTheThresholdANoteIsNeitherQueuedNorWrittenLater) {
  log_note("Fixed hebrew char | on_new_line=False chars=1");
  set_log_threshold(LogLevel::Debug);
  drain_log_notes();
  EXPECT_THAT(sink_->written(), IsEmpty());
}

}  // namespace
}  // namespace mirvane
