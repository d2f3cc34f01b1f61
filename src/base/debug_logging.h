#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/logging_file.h"
#include "base/clock.h"

namespace mirvane {

// Debug mode's side of the log: a UTF-8 file "mirvane_debug_<%Y%m%d_%H%M%S>.log" in the log
// directory, named by the moment it is switched on (appended to when that name exists), and the
// threshold lowered to DEBUG while it is open. The Application owns one.
//
// Off: threshold INFO, no debug destination, no debug_log_path. On: threshold DEBUG, the file
// open and receiving every record, debug_log_path its full path, and a thread on `clock` writing
// the queued progress notes (logging.h) every kNoteDrainInterval. A debug file that cannot be
// opened leaves it off (the failure is logged to the other destinations): the user's choice in
// `debug_mode` still stands, and the exit notice then has no file to name.
//
// Switched on the UI thread; any thread may read debug_log_path. `mutex_` guards
// `debug_handler_` and `debug_log_path_` and keeps a switch whole; the log lock (logging.h)
// makes removing the file from the log safe against records being written meanwhile.
class DebugLogging {
 public:
  DebugLogging(Clock& clock, std::filesystem::path log_directory);
  // Switches debug logging off.
  ~DebugLogging();
  DebugLogging(const DebugLogging&) = delete;
  DebugLogging& operator=(const DebugLogging&) = delete;

  // Switching on while on starts a fresh file (the previous one is detached first).
  void enable_debug_logging();
  void disable_debug_logging();

  // The full path of the open debug log (UTF-8); nullopt while debug logging is off.
  std::optional<std::string> debug_log_path() const;

  // The common core of both Debug Mode toggles, once the new value is known: sets `debug_mode`,
  // saves it through `save_debug_mode` (the configuration's save of the single member
  // "debug_mode", 1 or 0), then switches. The save comes first so the stored value follows the
  // user's choice even when the debug file cannot be opened; a save that throws is logged and
  // the switch still happens. Refreshing the tray menu and `debug_mode_var` is the caller's.
  //   tray:    apply_debug_mode(settings.debug_mode, !settings.debug_mode, save);
  //   menu:    apply_debug_mode(settings.debug_mode, debug_mode_var != 0, save);
  void apply_debug_mode(std::atomic<bool>& debug_mode, bool on, const std::function<void(int)>& save_debug_mode);

 static constexpr Clock::Millis kNoteDrainInterval{50};

 private:
  void disable_locked();
  void start_note_drain();

  Clock& clock_;
  const std::filesystem::path log_directory_;
  mutable std::mutex mutex_;
  std::shared_ptr<LogFileSink> debug_handler_;
  std::optional<std::string> debug_log_path_;
  // Set to end the drain thread of the current switch-on.
  std::shared_ptr<std::atomic<bool>> drain_stop_;
};

// "mirvane_debug_20260101_120000.log" for that local time.
std::string debug_log_file_name(const LocalDateTime& time);

}  // namespace mirvane
