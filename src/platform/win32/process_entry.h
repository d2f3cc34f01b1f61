#pragma once

#include <filesystem>

namespace mirvane::win32 {

// The folder that holds the running executable (the data directory).
std::filesystem::path executable_directory();

// Ends the process at once with `code`: no destructors run, so background threads that still
// use the application never see it destroyed.
[[noreturn]] void end_process(int code);

}  // namespace mirvane::win32
