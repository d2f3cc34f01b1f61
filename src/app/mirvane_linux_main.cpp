// mirvane: the program on Linux, on the X11 platform.
#include <unistd.h>

#include <cstdio>

#include "app/linux_folders.h"
#include "app/program.h"
#include "app/x11_platform.h"
#include "platform/gtk/gtk_ui_thread.h"
#include "platform/x11/xcb_connection.h"

int main(int argc, char** argv) {
  try {
    mirvane::x11::XcbConnection probe;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Mirvane: %s\n", e.what());
    return 1;
  }
  // The windows use X11 too, also in a Wayland session (through XWayland).
  if (!mirvane::gtk::init_toolkit(argc, argv)) {
    std::fprintf(stderr, "Mirvane: cannot open the display for its windows\n");
    return 1;
  }

  mirvane::x11::X11Platform platform;
  mirvane::gtk::GtkViews views;  // this thread, the UI thread, owns them
  const mirvane::PlatformServices services = platform.services(views);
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
    views.dialogs.set_actions(app.ui);
    // SIGINT and SIGTERM end the program as its exit does, on the UI thread.
    mirvane::gtk::on_ending_signals([&app] { app.exit(); });
    views.main_window.run_event_loop();
    // exit has left the event loop. The other threads use the Application and do not keep the
    // process alive: hand the clipboard on and end here, before anything of theirs is destroyed.
    platform.clipboard.hand_off();
    std::fflush(nullptr);
    _exit(0);
  });
}
