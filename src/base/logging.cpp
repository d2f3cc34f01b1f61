#include "base/logging.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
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

// A bounded multi-producer queue of note texts (a ring of slots, each with a sequence number that
// says whether it is free for the producer at that position or filled for the consumer). Producers
// never wait: a full ring fails the push. Popped only under the log lock.
class NoteQueue {
 public:
  NoteQueue() {
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
  }

  bool push(std::string_view text, LogNoteFormat format = nullptr, std::int64_t a = 0, std::int64_t b = 0) noexcept {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = slots_[pos % kLogNoteCapacity];
      const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq - pos);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          slot.size = std::min(text.size(), kLogNoteMaxBytes);
          if (slot.size > 0) std::memcpy(slot.text, text.data(), slot.size);
          slot.format = format;
          slot.a = a;
          slot.b = b;
          slot.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // the consumer has not freed this slot yet: full
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }

  // Calls `take` with the next filled note's text; false when there is none.
  template <typename Take>
  bool pop(Take&& take) {
    const std::size_t pos = tail_.load(std::memory_order_relaxed);
    Slot& slot = slots_[pos % kLogNoteCapacity];
    if (slot.sequence.load(std::memory_order_acquire) != pos + 1) return false;
    tail_.store(pos + 1, std::memory_order_relaxed);
    struct Free {
      Slot& slot;
      std::size_t next;
      ~Free() { slot.sequence.store(next, std::memory_order_release); }
    } free{slot, pos + kLogNoteCapacity};
    if (slot.format) {
      const std::string text = slot.format(slot.a, slot.b);
      take(std::string_view(text));
    } else {
      take(std::string_view(slot.text, slot.size));
    }
    return true;
  }

  bool maybe_filled() const noexcept {
    return head_.load(std::memory_order_relaxed) != tail_.load(std::memory_order_relaxed);
  }

  std::atomic<std::uint64_t> dropped{0};

 private:
  struct Slot {
    std::atomic<std::size_t> sequence{0};
    std::size_t size = 0;
    char text[kLogNoteMaxBytes];
    LogNoteFormat format = nullptr;
    std::int64_t a = 0, b = 0;
  };
  std::array<Slot, kLogNoteCapacity> slots_;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

struct LogState {
  std::atomic<LogLevel> threshold{LogLevel::Info};
  NoteQueue notes;

  std::mutex mutex;  // the log lock: guards everything below
  std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<StandardErrorSink>()};
  Clock* clock = nullptr;
  SystemClock system_clock;
  // Records logged by a sink while it writes, delivered after the record being written.
  std::deque<PendingRecord> pending;
  // Drops already said in the log.
  std::atomic<std::uint64_t> dropped_reported{0};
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

void drain_notes_locked(LogState& s) {
  // A note queued in debug mode that is drained after it was switched off stays unwritten.
  const bool write = s.threshold.load(std::memory_order_relaxed) <= LogLevel::Debug;
  while (s.notes.pop([&](std::string_view text) {
    if (write) deliver_locked(s, LogLevel::Debug, text);
  })) {
  }
  const std::uint64_t dropped = s.notes.dropped.load(std::memory_order_relaxed);
  const std::uint64_t reported = s.dropped_reported.load(std::memory_order_relaxed);
  if (dropped != reported) {
    const std::uint64_t n = dropped - reported;
    s.dropped_reported.store(dropped, std::memory_order_relaxed);
    if (write) deliver_locked(s, LogLevel::Debug, std::to_string(n) + " progress notes were dropped: their queue was full");
  }
}

void deliver_pending_locked(LogState& s) {
  for (std::size_t n = 0; !s.pending.empty(); ++n) {
    PendingRecord next = std::move(s.pending.front());
    s.pending.pop_front();
    if (n < kMaxPendingPerRecord) deliver_locked(s, next.level, next.message);
  }
}

}  // namespace

void log_note(std::string_view text) noexcept {
  LogState& s = state();
  if (LogLevel::Debug < s.threshold.load(std::memory_order_relaxed)) return;
  if (!s.notes.push(text)) s.notes.dropped.fetch_add(1, std::memory_order_relaxed);
}

void log_note(LogNoteFormat format, std::int64_t a, std::int64_t b) noexcept {
  LogState& s = state();
  if (LogLevel::Debug < s.threshold.load(std::memory_order_relaxed)) return;
  if (!s.notes.push({}, format, a, b)) s.notes.dropped.fetch_add(1, std::memory_order_relaxed);
}

void drain_log_notes() noexcept {
  LogState& s = state();
  if (tl_writing) return;
  if (!s.notes.maybe_filled() &&
      s.notes.dropped.load(std::memory_order_relaxed) == s.dropped_reported.load(std::memory_order_relaxed))
    return;
  try {
    std::lock_guard lock(s.mutex);
    tl_writing = true;
    struct Reset {
      ~Reset() { tl_writing = false; }
    } reset;
    drain_notes_locked(s);
    deliver_pending_locked(s);
  } catch (...) {
  }
}

std::uint64_t dropped_log_notes() { return state().notes.dropped.load(std::memory_order_relaxed); }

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
    // Notes queued before this record are written before it.
    if (s.notes.maybe_filled()) drain_notes_locked(s);
    deliver_locked(s, level, message);
    deliver_pending_locked(s);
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
