#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/shell.h"
#include "platform/ui_views.h"

namespace mirvane::x11 {

// The program's windows while Linux has no user interface of its own: nothing is drawn, the
// UI thread runs what is posted to it until quit() or destroy(), message boxes go to standard
// error. Any thread unless said.
class HeadlessMainWindow final : public MainWindowView {
 public:
  void set_attributes(std::function<void()>) override {}
  void build(MainWindowContents) override {}
  void set_button_image(bool) override {}
  void set_status_text(std::string_view text) override;
  Placement placement() override { return {}; }
  void set_topmost(bool) override {}
  void minimize() override {}
  void restore() override {}
  void move(int, int) override {}
  void refresh_menus() override {}
  void run_on_ui_thread(std::function<void()> action) override;
  void quit() override;
  void destroy() override { quit(); }

  // The UI thread's loop: runs the posted actions until quit().
  void run_event_loop();

 private:
  std::mutex lock_;  // guards the queue and the flag
  std::condition_variable posted_;
  std::deque<std::function<void()>> actions_;
  bool quit_ = false;
};

class HeadlessTrayIcon final : public TrayIcon {
 public:
  void run(std::string, std::filesystem::path, std::string, Menu) override {}
  void set_image(const std::filesystem::path&) override {}
  void set_title(std::string_view) override {}
  void update_menu() override {}
  void stop() override {}
};

class HeadlessDialogs final : public DialogViews {
 public:
  void open_dialog(DialogKind kind, const DialogWidgets&) override;
  void refresh_dialog(DialogKind, const DialogWidgets&) override {}
  void close_dialog(DialogKind) override {}
};

class StderrMessageBoxes final : public MessageBoxes {
 public:
  void show_info(std::string_view title, std::string_view text) override;
  void show_error(std::string_view title, std::string_view text) override;
};

// Opens an address with xdg-open, without a shell.
class XdgWebBrowser final : public WebBrowser {
 public:
  void open_url(std::string_view url) override;
};


}  // namespace mirvane::x11
