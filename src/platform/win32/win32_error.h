#pragma once

#include <string_view>

namespace mirvane::win32 {

// Throws PlatformError naming the failed call and the system's text for GetLastError().
[[noreturn]] void throw_last_error(std::string_view call);

}  // namespace mirvane::win32
