// Mirvane.exe: the program on the Win32 platform.
#include "app/program.h"
#include "app/win32_platform.h"
#include "platform/win32/process_entry.h"

int main() {
  mirvane::win32::Win32Platform platform;
  const mirvane::PlatformServices services = platform.services();
  mirvane::ProgramOptions options;
  options.data_dir = mirvane::win32::executable_directory();

  return mirvane::run_program(services, options, [&](mirvane::Application& app) {
    platform.dialogs.set_actions(app.ui);
    platform.main_window.run_event_loop();
    // exit has left the event loop. The hook, listener, injection and watchdog threads use the
    // Application, and they do not keep the process alive: it ends here, before anything of
    // theirs is destroyed.
    mirvane::win32::end_process(0);
  });
}
