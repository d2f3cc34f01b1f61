/*
 * Opens binary files through _wfopen, so wide paths reach the system without conversion.
 */
#include "base/file_open.h"

namespace mirvane {

std::FILE* open_file_for_reading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

// N: not inherited.
std::FILE* open_file_for_appending(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"abN"); }

}  // namespace mirvane
