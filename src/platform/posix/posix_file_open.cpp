#include "base/file_open.h"

namespace mirvane {

std::FILE* open_file_for_reading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

// e: close on exec.
std::FILE* open_file_for_appending(const std::filesystem::path& path) { return std::fopen(path.c_str(), "abe"); }

}  // namespace mirvane
