#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/logging.h"

namespace mirvane {

// Converts a UTF-8 line to a file's encoding; nullopt drops the record for that file only.
using LogEncoder = std::function<std::optional<std::string>(std::string_view utf8)>;

struct LogFileOptions {
  // Empty: the line is written as UTF-8, unchanged.
  LogEncoder encode;
  // Rotate before a line would take the file to this many bytes or beyond; 0 never rotates.
  std::uint64_t rotate_at = 0;
  // Backups "<name>.1" (the newest) to "<name>.<backups>".
  int backups = 3;
};

// A log file opened for appending: each record is one line ending in CR LF, written and flushed
// whole. Written only under the log lock (see logging.h), so it has no lock of its own; close()
// is for the owner after the sink has been removed from the log.
//
// Rotation closes the file before renaming it, because Windows cannot rename a file this process
// holds open. If a rename fails (another program holds a file open), the rotation stops there,
// so no backup is overwritten that was not moved, and the line is appended to the current file;
// the next attempt comes once the file has grown by another `rotate_at` bytes, so a held file
// costs neither a rename attempt per line nor a backup per line.
class LogFileSink final : public LogSink {
 public:
  // Throws PlatformError naming the file and the system's reason when it cannot be opened.
  LogFileSink(std::filesystem::path path, LogFileOptions options);
  ~LogFileSink() override;
  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

  void write(const LogRecord& record) override;
  void close();

  const std::filesystem::path& path() const { return path_; }

 private:
  void rotate();
  bool reopen();

  std::filesystem::path path_;
  LogFileOptions options_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  // No rotation attempt before the file reaches this size (after a failed one).
  std::uint64_t retry_at_ = 0;
  bool write_failed_ = false;
};

// UTF-8 text to a path and back, on both targets.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace mirvane
