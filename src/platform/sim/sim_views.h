#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui_views.h"

namespace mirvane {

// The program's windows on the simulated desktop, headless: each view records what it was told
// to show, and the driver plays the user through it (close box, menu entries, tray entries).
// The driver's thread is the UI thread: run_on_ui_thread runs its action at once. Threads: any;
// one lock per view guards its state, and no lock is held while an action runs.

class SimMainWindow final : public MainWindowView {
 public:
  struct State {
    bool topmost = false;
    bool resizable = true;
    bool built = false;
    std::string title;
    bool button_on = false;
    std::string status_text;
    bool minimized = false;
    int x = 100, y = 100;
    bool quit = false;
    bool destroyed = false;
  };

  void set_attributes(std::function<void()> on_close) override;
  void build(MainWindowContents contents) override;
  void set_button_image(bool on) override;
  void set_status_text(std::string_view text) override;
  Placement placement() override;
  void set_topmost(bool topmost) override;
  void minimize() override;
  void restore() override;
  void move(int x, int y) override;
  void refresh_menus() override {}
  void run_on_ui_thread(std::function<void()> action) override;
  void quit() override;
  void destroy() override;

  State state() const;
  // The user's side: the close box, the Start/Stop button, a menu entry by its menu and label.
  void close_box();
  void press_button();
  // Runs the entry's action; false when there is no such entry.
  bool choose(std::string_view menu, std::string_view label);
  // The ticks of a menu's check entries, by label.
  std::vector<std::pair<std::string, bool>> checks(std::string_view menu) const;

 private:
  mutable std::mutex mutex_;
  State state_;
  std::function<void()> on_close_;
  MainWindowContents contents_;
};

class SimTrayIcon final : public TrayIcon {
 public:
  struct State {
    bool running = false;
    bool stopped = false;
    std::string name;
    std::string image;  // file name, e.g. "off.ico"
    std::string title;
    // The ticks of the check entries at the latest rebuild, by label.
    std::vector<std::pair<std::string, bool>> checks;
    int rebuilds = 0;
  };

  void run(std::string name, std::filesystem::path image, std::string title, Menu menu) override;
  void set_image(const std::filesystem::path& image) override;
  void set_title(std::string_view title) override;
  void update_menu() override;
  void stop() override;

  State state() const;
  std::optional<bool> check(std::string_view label) const;
  // The user chooses an entry (or clicks the icon: the default entry): its action runs, then
  // the menu is rebuilt as the tray does after its own entries. False when there is no such
  // entry or the icon is not running.
  bool choose(std::string_view label);
  bool click_icon();

 private:
  mutable std::mutex mutex_;
  State state_;
  Menu menu_;
};

class SimDialogs final : public DialogViews {
 public:
  void open_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void refresh_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void close_dialog(DialogKind kind) override;

  bool is_open(DialogKind kind) const;
  // How often each dialog was opened.
  int opened(DialogKind kind) const;
  // What an open dialog shows, as at its latest open or refresh.
  std::optional<DialogWidgets> shown(DialogKind kind) const;

 private:
  mutable std::mutex mutex_;
  std::map<DialogKind, DialogWidgets> open_;
  std::map<DialogKind, int> opened_;
};

}  // namespace mirvane
