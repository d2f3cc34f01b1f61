#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "ui/ui_services.h"

namespace mirvane {

class AboutDialog;
struct Setting;
class AutoLineBreakDialog;
class MoreOptionsDialog;

// The main window's File and Options menus and the tray icon's menu, with their handlers.
//
// Threads: every operation runs on the UI thread. The tray menu's actions are called on the
// tray's thread and carried to the UI thread (MainWindowView::run_on_ui_thread), each followed
// there by a rebuild of the tray menu. debug_mode_var is an atomic so that a dump reads it whole.
class MainMenus {
 public:
  struct Dialogs {
    AboutDialog& about;
    MoreOptionsDialog& more_options;
    AutoLineBreakDialog& auto_line_break;
  };

  MainMenus(const std::filesystem::path& data_dir, UiViews views, UiServices services, Dialogs dialogs);

  // Start-up: fills the main window and starts the tray icon. `start_stop` and `exit` are the
  // Application's.
  void build_main_window(std::function<void()> start_stop, std::function<void()> exit);
  void run_tray_icon(std::function<void()> start_stop, std::function<void()> exit);

  // A setting's entry of the Options menu, after it flipped the live flag: what the change does
  // (settings/setting_table.h), and the tray's mark follows where the setting says so.
  void options_changed(const Setting& setting);
  // A setting's tray entry (on the UI thread): flips the live flag and the tray's mark, then
  // does what the change does.
  void tray_changed(const Setting& setting);
  void hide_window();
  void hide_or_show_window();

  // Debug Mode: the tray item, and the Options menu's check entry (after it flipped
  // debug_mode_var).
  void toggle_debug_mode();
  void apply_debug_mode_menu();

  // The Options menu's "Debug Mode" check value (0 or 1), kept equal to debug_mode.
  std::atomic<int> debug_mode_var{0};

 private:
  // The settings' entries of one group of the Options menu or of the tray menu.
  void add_options_entries(Menu& menu, int group);
  void add_tray_entries(Menu& menu, int group);
  // A tray entry's action: the handler on the UI thread, then the tray menu rebuilt.
  std::function<void()> tray_action(std::function<void()> handler);
  void save_debug_mode(int value);

  std::filesystem::path data_dir_;
  UiViews views_;
  UiServices s_;
  Dialogs dialogs_;
};

}  // namespace mirvane
