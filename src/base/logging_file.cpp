/*
 * Appends formatted records to a log file and shifts it through numbered backups when it grows too
 * large. A record passes through write(), which formats, encodes, rotates if needed, then writes
 * and flushes; rotate() closes the file, renames, and relies on reopen() to restore file_ and
 * size_. The size is counted in memory from the value read at opening, so an ordinary write makes
 * no file system query. Warnings raised inside write() are queued by the log and delivered after
 * the current record.
 */
#include "base/logging_file.h"

#include <cerrno>
#include <system_error>

#include "base/file_open.h"
#include "base/platform_error.h"

namespace mirvane {
namespace {

// Appends to the whole name instead of replacing the extension: "a.log" with n = 2 gives
// "a.log.2".
std::filesystem::path backup_path(const std::filesystem::path& path, int n) {
  std::string suffix(1, '.');
  suffix += std::to_string(n);
  std::filesystem::path p = path;
  p += suffix;
  return p;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
  // The char8_t string makes the path treat the bytes as UTF-8; a plain char string would be read
  // in the ANSI code page on Windows.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

LogFileSink::LogFileSink(std::filesystem::path path, LogFileOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  file_ = open_file_for_appending(path_);
  if (!file_) {
    // Saved first, because building the message may change errno.
    const int err = errno;
    throw PlatformError("Cannot open log file " + path_to_utf8(path_) + ": " +
                        std::generic_category().message(err));
  }
  std::error_code ec;
  // Content from earlier runs counts towards the limit; a size that cannot be read counts as 0.
  const auto size = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : size;
}

LogFileSink::~LogFileSink() { close(); }

// Clearing file_ makes a second close harmless, such as the destructor's after the owner's, and
// turns later writes into no-ops.
void LogFileSink::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void LogFileSink::write(const LogRecord& record) {
  if (!file_) return;
  std::string line = format_log_line(record);
  if (options_.encode) {
    std::optional<std::string> encoded = options_.encode(line);
    if (!encoded) return;
    line = std::move(*encoded);
  }
  // Added after encoding and before the size test, so it counts. With rotate_at 1000 and size_
  // 950, a 48-byte line becomes 50 and rotates; a 47-byte line gives 999 and does not.
  line += "\r\n";
  // An empty file is never rotated: a line longer than the limit goes into it rather than
  // pushing an empty backup through the numbers.
  if (options_.rotate_at > 0 && size_ > 0 && size_ + line.size() >= options_.rotate_at && size_ >= retry_at_) {
    rotate();
    if (!file_) return;
  }
  const std::size_t written = std::fwrite(line.data(), 1, line.size(), file_);
  const bool ok = written == line.size() && std::fflush(file_) == 0;
  size_ += written;
  if (!ok && !write_failed_) {
    // Once per failing spell (a full disk would otherwise log on every line).
    const int err = errno;
    log_warning("Cannot write log file " + path_to_utf8(path_) + ": " + std::generic_category().message(err));
  }
  // A successful write ends the failing spell, so the next failure is logged again.
  write_failed_ = !ok;
}

void LogFileSink::rotate() {
  close();
  std::error_code error;
  std::filesystem::path failed;
  // Oldest first: backup n-1 replaces backup n, ..., the main file becomes backup 1.
  for (int n = options_.backups; n >= 1; --n) {
    const std::filesystem::path from = n == 1 ? path_ : backup_path(path_, n - 1);
    const std::filesystem::path to = backup_path(path_, n);
    std::error_code ec;
    // A gap in the numbers is normal until enough rotations have happened.
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, to, ec);
    if (ec && std::filesystem::exists(to)) {
      // Some platforms will not rename onto an existing file.
      std::error_code removed;
      std::filesystem::remove(to, removed);
      ec.clear();
      std::filesystem::rename(from, to, ec);
    }
    if (ec) {
      failed = from;
      error = ec;
      break;
    }
  }
  if (!reopen()) return;
  if (failed.empty()) {
    retry_at_ = 0;
  } else {
    // With rotate_at 1000 and a failure at size 950, the next attempt waits until the file holds
    // 1950 bytes.
    retry_at_ = size_ + options_.rotate_at;
    log_warning("Cannot rotate log file " + path_to_utf8(failed) + ": " + error.message());
  }
}

bool LogFileSink::reopen() {
  file_ = open_file_for_appending(path_);
  if (!file_) {
    const int err = errno;
    log_warning("Cannot open log file " + path_to_utf8(path_) + ": " + std::generic_category().message(err));
    return false;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : size;
  return true;
}

}  // namespace mirvane
