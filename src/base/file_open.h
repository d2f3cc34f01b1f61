#pragma once

#include <cstdio>
#include <filesystem>

namespace mirvane {

// Opening a file by a path that may hold any character (on Windows through the wide-character
// name), in binary mode. Both give nullptr with errno set when the file cannot be opened. The
// operating system's half of each is in platform/win32 or platform/posix.

std::FILE* open_file_for_reading(const std::filesystem::path& path);

// For appending, not inherited by child processes: a restarted instance must be able to rename
// the file.
std::FILE* open_file_for_appending(const std::filesystem::path& path);

}  // namespace mirvane
