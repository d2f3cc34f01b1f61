// Mirvane.exe: the Windows program.
#include "app/logging_setup.h"
#include "platform/system_clock.h"
#include "platform/win32/main_window.h"

int main() {
  mirvane::SystemClock clock;
  // Logging comes first, before anything that may log.
  const auto logging = mirvane::setup_logging(clock);
  return mirvane::win32::run_main_window();
}
