#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/debug_logging.h"
#include "platform/shell.h"
#include "platform/ui_views.h"
#include "settings/configuration_file.h"
#include "settings/list_files.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "clipboard/clipboard_monitor.h"
#include "settings/shaper_manager.h"
#include "clipboard/zezavirid.h"

namespace mirvane {

// The user interface's logic: the main window's menus, the tray icon's menu and handlers, and
// the More options, Apps List (with Insert), Auto line break and About dialogs. It decides what
// the views show and keeps every dialog's widget values (DialogWidgets); the views only draw
// and forward the user's actions to the operations below.
//
// Threads: every operation runs on the UI thread. The tray menu's actions are called on the
// tray's thread and carried to the UI thread (MainWindowView::run_on_ui_thread), each followed
// there by a rebuild of the tray menu. The open flags and debug_mode_var are atomics so that
// other threads (a dump) read them whole; `widgets_` is touched on the UI thread only.
class UserInterface {
 public:
  struct Views {
    MainWindowView& main_window;
    TrayIcon& tray_icon;
    DialogViews& dialogs;
    WebBrowser& browser;
  };
  struct Services {
    Settings& settings;
    TrayFlags& tray;
    AppLists& lists;
    ListFiles& list_files;
    ConfigurationFile& configuration;
    ShaperManager& shapers;
    ClipboardMonitor& clipboard;
    ZezaViRid& zezavirid;
    DebugLogging& debug_logging;
  };

  UserInterface(const std::filesystem::path& data_dir, Views views, Services services);

  // Start-up (construction steps 6 and 7). `start_stop` and `exit` are the Application's.
  void define_gui_variables(std::function<void()> start_stop, std::function<void()> exit);
  void run_trayicon(std::function<void()> start_stop, std::function<void()> exit);

  // Main window and Options menu. The menu's check entries flip their value and then run these.
  void change_always_on_top();
  void change_interact_with_numbers_continuous_writing();
  void change_interact_with_special_characters_continuous_writing();
  void change_interact_with_non_right_to_left_language_continuous_writing();
  void hide_window();
  void hide_or_show_window();

  // Tray handlers.
  void change_fix_after_numbers_trayicon();
  void change_fix_after_special_characters_trayicon();
  void change_fix_after_non_right_to_left_language_trayicon();
  void change_always_on_top_trayicon();
  void auto_line_break_copy_paste_trayicon();

  // Debug Mode: the tray item, and the Options menu's check entry (after it flipped
  // debug_mode_var).
  void toggle_debug_mode();
  void _toggle_debug_mode_menu();

  // More options.
  void more_options_menu();
  void more_options_exit();
  void reset_more_options();
  void radio_optimize_for_arabic_down();
  void radio_optimize_for_kurdish_down();
  void radio_all_apps_left_down();
  void radio_specific_apps_left_down();

  // Apps List and its Insert dialog.
  void apps_list_menu();
  void NewItem();
  void new_item_ok_function();
  // "Cancel" and the Insert dialog's own close button: adds nothing.
  void new_item_cancel();
  void OnDelete();
  void apps_list_window_exit();

  // Auto line break.
  void auto_line_break_menu();
  void auto_line_break_ok();
  void auto_line_break_exit();

  // About.
  void about_menu();
  void about_window_exit();
  // Opens a web address in the default browser; anything but an http or https address is
  // refused and logged.
  void callback(const std::string& url);

  // The user's edits of the widgets that are not bound to a setting, and of the two spinboxes
  // (bound to textpic_size and auto_line_break_spinbox_value: a number typed takes effect at
  // once, any text is kept as typed).
  void set_special_characters_entry(std::u32string text);
  void set_font_combobox(std::string text);
  void set_font_size_spinbox(std::string text);
  void set_resolution_combobox(int index);
  void set_background_combobox(int index);
  void set_alignment_combobox(int index);
  void set_apps_list_selection(std::optional<std::size_t> row);
  void set_insert_entry(std::string text);
  void set_auto_line_break_spinbox(std::string text);

  const DialogWidgets& widgets() const { return widgets_; }
  bool is_open(DialogKind kind) const;

  // Dialog open flags.
  std::atomic<bool> more_options_window_open{false};
  std::atomic<bool> apps_list_window_open{false};
  std::atomic<bool> new_item_window_open{false};
  std::atomic<bool> auto_line_break_window_open{false};
  std::atomic<bool> about_window_open{false};
  // The Options menu's "Debug Mode" check value (0 or 1), kept equal to debug_mode.
  std::atomic<int> debug_mode_var{0};
  // The dialogs holding the input grab, the holder last (the newest dialog takes it; closing a
  // dialog gives it back to the one beneath).
  std::vector<DialogKind> grabs() const;

  static constexpr std::string_view kHomePath = "/", kSupportPath = "/support", kTutorialPath = "/tutorial/";

 private:
  void _open(DialogKind kind);
  void _close(DialogKind kind);
  void _refresh(DialogKind kind);
  void _fill_special_characters_entry();
  void _save_debug_mode(int value);
  void _after_debug_switch();
  // A tray entry's action: the handler on the UI thread, then the tray menu rebuilt.
  std::function<void()> _tray_action(void (UserInterface::*handler)());
  std::filesystem::path _data_file(std::string_view name) const;

  std::filesystem::path data_dir_;
  Views views_;
  Services s_;
  DialogWidgets widgets_;
  std::vector<DialogKind> grabs_;
};

}  // namespace mirvane
