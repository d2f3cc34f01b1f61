#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"

namespace mirvane {

// Captures the records of the process-wide log, from every thread, while it lives:
//
//   LogCapture capture;                  // or LogCapture capture(LogLevel::Debug);
//   run_the_step();
//   EXPECT_TRUE(capture.contains("Failed to load config"));
//   EXPECT_THAT(capture.messages(), ElementsAre("Clear buffer after mouse click"));
//
// Only records at or above the threshold reach it; given a level, it sets the threshold to that
// level for its lifetime and restores the previous one afterwards. Progress notes (log_note) are
// drained into the log before each look, so a test sees them in order with the other records.
class LogCapture {
 public:
  struct Record {
    LogLevel level;
    std::string message;
  };

  explicit LogCapture(std::optional<LogLevel> threshold = std::nullopt)
      : sink_(std::make_shared<Sink>()), previous_threshold_(log_threshold()) {
    if (threshold) set_log_threshold(*threshold);
    add_log_sink(sink_);
  }
  ~LogCapture() {
    remove_log_sink(sink_.get());
    set_log_threshold(previous_threshold_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The UTF-8 message texts, in log order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& r : records()) out.push_back(r.message);
    return out;
  }
  std::vector<Record> records() const {
    drain_log_notes();
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
  }
  // True when some message holds `text`.
  bool contains(std::string_view text) const {
    drain_log_notes();
    std::lock_guard lock(sink_->mutex);
    for (auto& r : sink_->records)
      if (r.message.find(text) != std::string::npos) return true;
    return false;
  }
  // How many messages hold `text`.
  std::size_t count(std::string_view text) const {
    drain_log_notes();
    std::lock_guard lock(sink_->mutex);
    std::size_t n = 0;
    for (auto& r : sink_->records)
      if (r.message.find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    drain_log_notes();
    std::lock_guard lock(sink_->mutex);
    sink_->records.clear();
  }

 private:
  struct Sink final : LogSink {
    void write(const LogRecord& record) override {
      std::lock_guard lock(mutex);
      records.push_back({record.level, std::string(record.message)});
    }
    mutable std::mutex mutex;
    std::vector<Record> records;
  };

  std::shared_ptr<Sink> sink_;
  LogLevel previous_threshold_;
};

}  // namespace mirvane
