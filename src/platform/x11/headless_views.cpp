#include "platform/x11/headless_views.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/logging.h"
#include "base/platform_error.h"

extern char** environ;

namespace mirvane::x11 {

void HeadlessMainWindow::set_status_text(std::string_view text) {
  std::fprintf(stderr, "Mirvane: %.*s\n", static_cast<int>(text.size()), text.data());
}

void HeadlessMainWindow::run_on_ui_thread(std::function<void()> action) {
  {
    std::lock_guard guard(lock_);
    actions_.push_back(std::move(action));
  }
  posted_.notify_one();
}

void HeadlessMainWindow::quit() {
  {
    std::lock_guard guard(lock_);
    quit_ = true;
  }
  posted_.notify_one();
}

void HeadlessMainWindow::run_event_loop() {
  while (true) {
    std::function<void()> action;
    {
      std::unique_lock lock(lock_);
      posted_.wait(lock, [this] { return quit_ || !actions_.empty(); });
      if (quit_) return;
      action = std::move(actions_.front());
      actions_.pop_front();
    }
    try {
      action();
    } catch (const std::exception& e) {
      log_warning(std::string("UI action failed: ") + e.what());
    }
  }
}

void HeadlessDialogs::open_dialog(DialogKind kind, const DialogWidgets&) {
  log_warning(std::string("No dialogs on Linux yet: ") + dialog_name(kind) + " is not shown");
}

void StderrMessageBoxes::show_info(std::string_view title, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
               text.data());
}

void StderrMessageBoxes::show_error(std::string_view title, std::string_view text) { show_info(title, text); }

void XdgWebBrowser::open_url(std::string_view url) {
  std::string program = "xdg-open", address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    throw PlatformError("Cannot start xdg-open");
  // xdg-open hands the address on and ends at once; reaped so that it leaves no zombie.
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace mirvane::x11
