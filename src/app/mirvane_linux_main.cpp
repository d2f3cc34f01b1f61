// mirvane: the program on Linux, on the X11 platform.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "app/linux_folders.h"
#include "app/program.h"
#include "app/x11_platform.h"
#include "platform/x11/xcb_connection.h"

int main() {
  // SIGINT and SIGTERM end the program as its exit does: taken by one thread, not by a handler,
  // so that exit runs on the UI thread. Blocked before any thread starts, so all inherit it.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  try {
    mirvane::x11::XcbConnection probe;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Mirvane: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "Mirvane: no windows or tray icon on Linux yet; it runs with the state its configuration gives. "
               "Ctrl+Shift+Alt starts and stops it; Ctrl+C ends it.\n");

  mirvane::x11::X11Platform platform;
  const mirvane::PlatformServices services = platform.services();
  mirvane::ProgramOptions options;
  try {
    // Installed: data in /usr/share/mirvane, settings and logs in the user's XDG folders; else
    // everything beside the executable.
    const mirvane::ProgramFolders folders =
        mirvane::linux_program_folders(mirvane::x11::executable_directory(), options.environment);
    options.data_dir = folders.data;
    options.config_dir = folders.config;
    options.log_dir = folders.logs;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Mirvane: %s\n", e.what());
    return 1;
  }

  return mirvane::run_program(services, options, [&](mirvane::Application& app) {
    std::thread([&platform, &app, ending] {
      int signal_number = 0;
      sigwait(&ending, &signal_number);
      platform.main_window.run_on_ui_thread([&app] { app.exit(); });
    }).detach();
    platform.main_window.run_event_loop();
    // exit has left the event loop. The other threads use the Application and do not keep the
    // process alive: hand the clipboard on and end here, before anything of theirs is destroyed.
    platform.clipboard.hand_off();
    std::fflush(nullptr);
    _exit(0);
  });
}
