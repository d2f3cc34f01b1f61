#include "platform/gtk/gtk_ui_thread.h"

#include <glib.h>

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

void UiThread::run(std::function<void()> action) {
  if (is_current()) {
    run_guarded(action);
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* queued = static_cast<Queued*>(data);
        if (queued->alive->load()) run_guarded(queued->action);
        return G_SOURCE_REMOVE;
      },
      new Queued{alive_, std::move(action)}, [](gpointer data) { delete static_cast<Queued*>(data); });
}

}  // namespace mirvane::gtk
