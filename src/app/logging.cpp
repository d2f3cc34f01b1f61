#include "app/logging.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace mirvane {

// Until logging is set up, diagnostics go to standard error only.
void log_message(LogLevel level, std::string_view message) {
  if (level < LogLevel::Warning) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string line = "WARNING ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace mirvane
