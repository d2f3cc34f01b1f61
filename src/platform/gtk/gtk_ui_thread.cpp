/*
 * Brings work onto the thread that owns the GTK widgets and keeps exceptions from leaving GLib's C
 * callbacks. Actions from other threads and the ending signals both arrive through the default
 * main context and run by way of run_guarded.
 */
#include "platform/gtk/gtk_ui_thread.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <exception>
#include <string>

#include "base/logging.h"

namespace mirvane::gtk {

void run_guarded(const std::function<void()>& action) noexcept {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not carry out a window action: ") + e.what());
  } catch (...) {
    log_warning("Could not carry out a window action");
  }
}

namespace {

struct Queued {
  std::shared_ptr<std::atomic<bool>> alive;
  std::function<void()> action;
};

}  // namespace

void on_ending_signals(std::function<void()> action) {
  // Kept for the life of the process: the sources may fire until it ends.
  struct Ending {
    std::function<void()> action;
    bool ran = false;
  };
  // Both sources share this one record: after SIGINT has run the action, a first SIGTERM finds
  // `ran` set and only removes its source.
  auto* ending = new Ending{std::move(action)};
  for (const int signal_number : {SIGINT, SIGTERM}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
          auto* e = static_cast<Ending*>(data);
          if (!e->ran) {
            e->ran = true;
            run_guarded(e->action);
          }
          // Removed: the signal's default comes back, so a second one ends a stuck exit.
          return G_SOURCE_REMOVE;
        },
        ending);
  }
}

void UiThread::run(std::function<void()> action) {
  if (is_current()) {
    run_guarded(action);
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* queued = static_cast<Queued*>(data);
        // The flag is shared with the UiThread and outlives it, so an action still queued when
        // that object goes is skipped here.
        if (queued->alive->load()) run_guarded(queued->action);
        return G_SOURCE_REMOVE;
      },
      new Queued{alive_, std::move(action)}, [](gpointer data) { delete static_cast<Queued*>(data); });
}

}  // namespace mirvane::gtk
