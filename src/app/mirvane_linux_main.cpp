// mirvane: the program on Linux, on the X11 platform.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "app/program.h"
#include "app/x11_platform.h"
#include "platform/x11/xcb_connection.h"

int main(int argc, char** argv) {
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
  // The windows use X11 too, also in a Wayland session (through XWayland).
  if (!mirvane::gtk::init_toolkit(argc, argv)) {
    std::fprintf(stderr, "Mirvane: cannot open the display for its windows\n");
    return 1;
  }

  mirvane::x11::X11Platform platform;
  mirvane::gtk::GtkViews views;  // this thread, the UI thread, owns them
  const mirvane::PlatformServices services = platform.services(views);
  mirvane::ProgramOptions options;
  options.data_dir = mirvane::x11::executable_directory();

  return mirvane::run_program(services, options, [&](mirvane::Application& app) {
    views.dialogs.set_actions(app.ui);
    std::thread([&views, &app, ending] {
      int signal_number = 0;
      sigwait(&ending, &signal_number);
      views.main_window.run_on_ui_thread([&app] { app.exit(); });
    }).detach();
    views.main_window.run_event_loop();
    // exit has left the event loop. The other threads use the Application and do not keep the
    // process alive: hand the clipboard on and end here, before anything of theirs is destroyed.
    platform.clipboard.hand_off();
    std::fflush(nullptr);
    _exit(0);
  });
}
