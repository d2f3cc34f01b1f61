#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace mirvane {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30 };

// The process-wide log: any thread, any time, never fails the caller. Messages are UTF-8.
void log_message(LogLevel level, std::string_view message) noexcept;

inline void log_warning(std::string_view message) { log_message(LogLevel::Warning, message); }
inline void log_info(std::string_view message) { log_message(LogLevel::Info, message); }
inline void log_debug(std::string_view message) { log_message(LogLevel::Debug, message); }

// Levels: a failure is a WARNING (with the operation that failed: "Could not read the clipboard:
// ..."); start, stop, restart and exit are INFO; progress notes, window titles and layout ids are
// DEBUG, written only in debug mode, so the main log of a day's use says nothing of what the
// user had in front or typed.

// A progress note from a thread that must not wait: the keyboard hook's, the mouse listener's.
// Below the threshold it costs one atomic load. Otherwise the text (up to kLogNoteMaxBytes, the
// rest cut) is copied into a slot of a bounded lock-free queue: no allocation, no lock, no write.
// drain_log_notes() stamps, formats and writes the queued notes as DEBUG records; every
// log_message and debug mode's drain thread run it, so a note is stamped when it is written, not
// when it was queued. A full queue drops the note and counts it, and the next drain says how many.
void log_note(std::string_view text) noexcept;
// A note made of numbers, formatted by `format` when it is written (on the draining thread), so
// the thread that queues it formats nothing.
using LogNoteFormat = std::string (*)(std::int64_t, std::int64_t);
void log_note(LogNoteFormat format, std::int64_t a, std::int64_t b) noexcept;
void drain_log_notes() noexcept;

inline constexpr std::size_t kLogNoteCapacity = 1024;
inline constexpr std::size_t kLogNoteMaxBytes = 120;

// Notes dropped by a full queue since the process started.
std::uint64_t dropped_log_notes();

// "DEBUG", "INFO", "WARNING".
const char* log_level_name(LogLevel level);

struct LogRecord {
  LogLevel level = LogLevel::Warning;
  LocalDateTime time;
  std::string_view message;
};

// "YYYY-MM-DD HH:MM:SS,mmm LEVEL message", without a line end. A message holding line ends is
// kept unchanged, so the record spans several lines.
std::string format_log_line(const LogRecord& record);

// A destination of the process-wide log.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Receives every record at or above the threshold, one at a time and in log order, with the
  // log lock held: it must neither wait for other threads nor add or remove sinks. It may log;
  // such a record is delivered right after the current one. What it throws is swallowed.
  virtual void write(const LogRecord& record) = 0;
};

// The destination set. One lock (the log lock) guards the set, the stamp clock and the writing of
// each record to every destination, so lines are whole, in one order in every destination, and a
// sink that remove_log_sink has returned from is never written to again: its owner may close it.
// Standard error is a destination from the start.
void add_log_sink(std::shared_ptr<LogSink> sink);
void remove_log_sink(const LogSink* sink);

// Records below the threshold are discarded. INFO until debug mode lowers it to DEBUG.
void set_log_threshold(LogLevel level);
LogLevel log_threshold();

// The clock whose local time stamps records; nullptr means the system clock. The clock must
// outlive its use here: reset it before destroying the clock.
void set_log_clock(Clock* clock);

}  // namespace mirvane
