#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/logging_file.h"
#include "base/clock.h"

namespace mirvane {

// An environment variable's value as UTF-8, nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The environment of this process.
EnvironmentLookup process_environment();

// APPDATA (else the home directory: USERPROFILE on Windows, HOME elsewhere) followed by
// "Mirvane", made absolute. Empty values count as unset; empty when neither is known.
std::filesystem::path log_directory_for(const EnvironmentLookup& environment);

inline constexpr std::uint64_t kMainLogRotateBytes = 1048576;

struct MainLogOptions {
  // The log directory; empty: log_directory_for(environment).
  std::filesystem::path directory;
  std::uint64_t rotate_at = kMainLogRotateBytes;
  // The system's ANSI code page (utf8_to_ansi) unless a test injects another.
  LogEncoder encode;
};

// The process-wide log as the program runs it: the log directory created with its parents,
// "mirvane.log" opened for appending (ANSI code page, CR LF, rotated by size with three
// backups), standard error, stamps from `clock`, threshold INFO.
//
// Set-up never fails: without a usable log directory or main log the failure is logged to
// standard error and logging goes on there (and to the debug log, when it opens later).
//
// The program keeps it from the first line of main to the end; destroying it detaches the main
// log and the clock again (tests: destroy it before the clock).
class LoggingSetup {
 public:
  LoggingSetup(Clock& clock, const EnvironmentLookup& environment, MainLogOptions options = {});
  ~LoggingSetup();
  LoggingSetup(const LoggingSetup&) = delete;
  LoggingSetup& operator=(const LoggingSetup&) = delete;

  // Empty when neither APPDATA nor the home directory is known.
  const std::filesystem::path& log_directory() const { return log_directory_; }
  bool main_log_open() const { return main_log_ != nullptr; }

 private:
  std::filesystem::path log_directory_;
  std::shared_ptr<LogFileSink> main_log_;
};

// The first step of the program.
std::unique_ptr<LoggingSetup> setup_logging(Clock& clock, const EnvironmentLookup& environment = process_environment(),
                                            MainLogOptions options = {});

}  // namespace mirvane
