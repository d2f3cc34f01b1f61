/*
 * Shows the debug log's path in an information box during exit; a std::exception from the box is
 * swallowed so that exit can carry on.
 */
#include "app/debug_exit_notice.h"

#include <exception>
#include <optional>
#include <string>

namespace mirvane {

void show_debug_exit_notice(const DebugLogging& debug_logging, bool debug_mode, MessageBoxes& boxes) {
  if (!debug_mode) return;
  const std::optional<std::string> path = debug_logging.debug_log_path();
  if (!path) return;
  try {
    boxes.show_info("Debug Mode \u2014 Mirvane", "Debug log saved to:\n" + *path);
  } catch (const std::exception&) {
  }
}

}  // namespace mirvane
