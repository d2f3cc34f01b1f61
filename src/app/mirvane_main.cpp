// Mirvane.exe: the program on the Win32 platform.
#include "app/program.h"
#include "app/win32_platform.h"
#include "platform/win32/process_entry.h"

// wmain (linked with -municode): the arguments and the CRT's environment are the wide ones, not
// rebuilt from the ANSI code page, which loses every character outside it.
int wmain() {
  mirvane::win32::Win32Platform platform;
  const mirvane::PlatformServices services = platform.services();
  mirvane::ProgramOptions options;
  options.data_dir = mirvane::win32::executable_directory();
  options.environment = [](const std::string& name) { return mirvane::win32::environment_variable(name); };

  return mirvane::run_program(services, options, [&](mirvane::Application& app) {
    platform.dialogs.set_actions(app.ui);
    platform.main_window.run_event_loop();
    // exit has left the event loop. The hook, listener, injection and watchdog threads use the
    // Application, and they do not keep the process alive: it ends here, before anything of
    // theirs is destroyed.
    mirvane::win32::end_process(0);
  });
}
