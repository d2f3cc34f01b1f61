#include "base/debug_logging.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace mirvane {

std::string debug_log_file_name(const LocalDateTime& t) {
  char buf[64];
  // Fields are zero-padded so that names sort by time: 5 March 2024, 07:08:09 gives
  // mirvane_debug_20240305_070809.log.
  std::snprintf(buf, sizeof buf, "mirvane_debug_%04d%02d%02d_%02d%02d%02d.log", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

DebugLogging::DebugLogging(Clock& clock, std::filesystem::path log_directory)
    : clock_(clock), log_directory_(std::move(log_directory)) {}

DebugLogging::~DebugLogging() {
  std::lock_guard lock(mutex_);
  disable_locked();
}

void DebugLogging::enable_debug_logging() {
  std::lock_guard lock(mutex_);
  disable_locked();
  if (log_directory_.empty()) {
    log_warning("Cannot open the debug log: there is no log directory");
    return;
  }
  const std::filesystem::path path = log_directory_ / debug_log_file_name(clock_.local_time());
  std::shared_ptr<LogFileSink> sink;
  try {
    // The directory may have gone since start-up.
    std::error_code ec;
    std::filesystem::create_directories(log_directory_, ec);
    sink = std::make_shared<LogFileSink>(path, LogFileOptions{});
  } catch (const std::exception& e) {
    log_warning(e.what());  // names the file and the reason
    return;
  }
  debug_log_path_ = path_to_utf8(path);
  add_log_sink(sink);
  set_log_threshold(LogLevel::Debug);
  debug_handler_ = std::move(sink);
  log_debug("Debug mode enabled \u2014 log: " + *debug_log_path_);
  start_note_drain();
}

void DebugLogging::start_note_drain() {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    clock_.spawn("log notes", [&clock = clock_, stop] {
      while (!stop->load()) {
        clock.sleep_for(kNoteDrainInterval);
        drain_log_notes();
      }
    });
  } catch (const std::exception& e) {
    // Notes are then written with the next record logged.
    log_warning(std::string("Could not start writing progress notes: ") + e.what());
    return;
  }
  drain_stop_ = std::move(stop);
}

void DebugLogging::disable_debug_logging() {
  std::lock_guard lock(mutex_);
  disable_locked();
}

void DebugLogging::disable_locked() {
  if (drain_stop_) {
    drain_stop_->store(true);
    drain_stop_.reset();
  }
  if (debug_handler_) {
    // The notes queued so far belong in this file.
    drain_log_notes();
    // Once removed, no record is being or will be written to it, so closing is safe.
    remove_log_sink(debug_handler_.get());
    debug_handler_->close();
    debug_handler_.reset();
  }
  set_log_threshold(LogLevel::Info);
  debug_log_path_.reset();
}

std::optional<std::string> DebugLogging::debug_log_path() const {
  std::lock_guard lock(mutex_);
  return debug_log_path_;
}

void DebugLogging::apply_debug_mode(std::atomic<bool>& debug_mode, bool on,
                                    const std::function<void(int)>& save_debug_mode) {
  // The flag is set before saving, so a failed save still leaves the chosen mode in force for this
  // run.
  debug_mode = on;
  try {
    save_debug_mode(on ? 1 : 0);
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to save config: ") + e.what());
  }
  if (on)
    enable_debug_logging();
  else
    disable_debug_logging();
}

}  // namespace mirvane
