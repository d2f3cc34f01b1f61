#pragma once

#include <string_view>

namespace mirvane {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30 };

// The process-wide log: any thread, any time, never fails the caller. Messages are UTF-8.
void log_message(LogLevel level, std::string_view message);

inline void log_warning(std::string_view message) { log_message(LogLevel::Warning, message); }
inline void log_debug(std::string_view message) { log_message(LogLevel::Debug, message); }

}  // namespace mirvane
