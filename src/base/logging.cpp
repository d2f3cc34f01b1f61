#include "base/logging.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "base/system_clock.h"

namespace mirvane {
namespace {

// Standard error gets the UTF-8 line with a plain LF (a console or a pipe, not a log file).
class StandardErrorSink final : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::string line = format_log_line(record);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
};

struct PendingRecord {
  LogLevel level;
  std::string message;
};

struct LogState {
  std::atomic<LogLevel> threshold{LogLevel::Warning};

  std::mutex mutex;  // the log lock: guards everything below
  std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<StandardErrorSink>()};
  Clock* clock = nullptr;
  SystemClock system_clock;
  // Records logged by a sink while it writes, delivered after the record being written.
  std::deque<PendingRecord> pending;
};

// Never destroyed: detached threads may log while the process ends.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

// Set while this thread holds the log lock and writes to the sinks.
thread_local bool tl_writing = false;

// A sink that logs on every write (failing again each time) must not keep the writer busy.
constexpr std::size_t kMaxPendingPerRecord = 16;

void deliver_locked(LogState& s, LogLevel level, std::string_view message) {
  LogRecord record{level, {}, message};
  try {
    record.time = (s.clock ? *s.clock : static_cast<Clock&>(s.system_clock)).local_time();
  } catch (...) {
  }
  for (const auto& sink : s.sinks) {
    try {
      sink->write(record);
    } catch (...) {
    }
  }
}

}  // namespace

const char* log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
  }
  return "WARNING";
}

std::string format_log_line(const LogRecord& record) {
  const LocalDateTime& t = record.time;
  char stamp[96];  // room for seven ints of any value
  const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d,%03d ", t.year, t.month, t.day, t.hour,
                              t.minute, t.second, t.millisecond);
  std::string line;
  line.reserve(32 + record.message.size());
  line.append(stamp, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof stamp - 1) : 0);
  line += log_level_name(record.level);
  line += ' ';
  line.append(record.message);
  return line;
}

void log_message(LogLevel level, std::string_view message) noexcept {
  LogState& s = state();
  if (level < s.threshold.load(std::memory_order_relaxed)) return;
  try {
    if (tl_writing) {
      // A sink logging from inside its write: this thread already holds the log lock.
      s.pending.push_back({level, std::string(message)});
      return;
    }
    std::lock_guard lock(s.mutex);
    tl_writing = true;
    struct Reset {
      ~Reset() { tl_writing = false; }
    } reset;
    deliver_locked(s, level, message);
    for (std::size_t n = 0; !s.pending.empty(); ++n) {
      PendingRecord next = std::move(s.pending.front());
      s.pending.pop_front();
      if (n < kMaxPendingPerRecord) deliver_locked(s, next.level, next.message);
    }
  } catch (...) {
  }
}

void add_log_sink(std::shared_ptr<LogSink> sink) {
  if (!sink) return;
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.push_back(std::move(sink));
}

void remove_log_sink(const LogSink* sink) {
  LogState& s = state();
  std::vector<std::shared_ptr<LogSink>> removed;  // destroyed after the lock is released
  std::lock_guard lock(s.mutex);
  for (auto it = s.sinks.begin(); it != s.sinks.end();) {
    if (it->get() == sink) {
      removed.push_back(std::move(*it));
      it = s.sinks.erase(it);
    } else {
      ++it;
    }
  }
}

void set_log_threshold(LogLevel level) { state().threshold.store(level, std::memory_order_relaxed); }

LogLevel log_threshold() { return state().threshold.load(std::memory_order_relaxed); }

void set_log_clock(Clock* clock) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.clock = clock;
}

}  // namespace mirvane
