#pragma once

// Helpers shared by the fuzz targets: a failed invariant aborts with a message (so both the
// replayer and libFuzzer report it as a crash), and the process-wide log stays quiet unless
// MIRVANE_FUZZ_LOG is set, since every rejected input logs a warning.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "base/logging.h"

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) ::mirvane::fuzz::fail(__FILE__, __LINE__, #condition);                  \
  } while (0)

namespace mirvane::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
  std::abort();
}

// Called at every input: the application under test may lower the threshold (debug mode).
inline void quiet_log() {
  static const bool quiet = !std::getenv("MIRVANE_FUZZ_LOG");
  // Above every level, so nothing is written.
  if (quiet) set_log_threshold(static_cast<LogLevel>(1000));
}

// A folder of its own for the process, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    path_ = std::filesystem::temp_directory_path() / ("mirvane-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian UTF-16 units; an odd last byte is a unit of its own.
inline std::u16string utf16_units(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2 + 1);
  std::size_t i = 0;
  for (; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (i < size) units.push_back(static_cast<char16_t>(data[i]));
  return units;
}

}  // namespace mirvane::fuzz
