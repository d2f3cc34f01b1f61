#include "ui/main_menus.h"

#include <exception>
#include <utility>

#include "base/logging.h"
#include "ui/about_dialog.h"
#include "ui/auto_line_break_dialog.h"
#include "ui/more_options_dialog.h"

namespace mirvane {
namespace {

MenuEntry command(std::string label, std::function<void()> action) {
  return MenuEntry{MenuEntry::Kind::command, std::move(label), std::move(action), {}};
}

const MenuEntry kSeparator{MenuEntry::Kind::separator, {}, {}, {}};

void flip_with_flag(std::atomic<bool>& live, std::atomic<bool>& flag) {
  const bool on = !live.load();
  live = on;
  flag = on;
}

}  // namespace

MainMenus::MainMenus(const std::filesystem::path& data_dir, UiViews views, UiServices services, Dialogs dialogs)
    : data_dir_(data_dir), views_(views), s_(services), dialogs_(dialogs) {}

MenuEntry MainMenus::options_check(std::string label, std::atomic<bool>& value, std::function<void()> after) {
  return MenuEntry{MenuEntry::Kind::check, std::move(label),
                   [&value, after = std::move(after)] {
                     value = !value.load();
                     after();
                   },
                   [&value] { return value.load(); }};
}

void MainMenus::build_main_window(std::function<void()> start_stop, std::function<void()> exit) {
  Settings& st = s_.settings;
  debug_mode_var = st.debug_mode.load() ? 1 : 0;

  Menu file_menu{command("About", [this] { dialogs_.about.open(); }), command("Exit", exit)};
  Menu options_menu{
      command("Hide", [this] { hide_window(); }),
      command("Start/Stop (Ctrl+Shift+Alt)", start_stop),
      options_check("Always on top", st.always_on_top, [this] { change_always_on_top(); }),
      kSeparator,
      options_check("Fix numbers", st.interact_with_numbers_continuous_writing,
                    [this] { change_interact_with_numbers_continuous_writing(); }),
      options_check("Fix special characters", st.interact_with_special_characters_continuous_writing,
                    [this] { change_interact_with_special_characters_continuous_writing(); }),
      options_check("Fix non right-to-left language", st.interact_with_non_right_to_left_language_continuous_writing,
                    [this] { change_interact_with_non_right_to_left_language_continuous_writing(); }),
      kSeparator,
      options_check("Auto line break (Copy/Paste)", st.auto_line_break,
                    [this] { dialogs_.auto_line_break.open_if_on(); }),
      kSeparator,
      MenuEntry{MenuEntry::Kind::check, "Debug Mode",
                [this] {
                  debug_mode_var = debug_mode_var.load() ? 0 : 1;
                  apply_debug_mode_menu();
                },
                [this] { return debug_mode_var.load() != 0; }},
      kSeparator,
      command("More options", [this] { dialogs_.more_options.open(); }),
  };

  MainWindowContents contents;
  contents.title = "Mirvane";
  contents.icon = ui_data_file(data_dir_, "mirvane-icon.ico");
  contents.image_on = ui_data_file(data_dir_, "on.jpg");
  contents.image_off = ui_data_file(data_dir_, "off.jpg");
  contents.start_stop = std::move(start_stop);
  contents.status_text = "Stopped";
  contents.menus = {{"File", std::move(file_menu)}, {"Options", std::move(options_menu)}};
  views_.main_window.build(std::move(contents));
}

std::function<void()> MainMenus::tray_action(std::function<void()> handler) {
  return [this, handler = std::move(handler)] {
    views_.main_window.run_on_ui_thread([this, handler] {
      handler();
      // The work ran on the UI thread, perhaps after the tray's own rebuild: rebuild again so
      // the ticks show its result.
      views_.tray_icon.update_menu();
      views_.main_window.refresh_menus();
    });
  };
}

void MainMenus::run_tray_icon(std::function<void()> start_stop, std::function<void()> exit) {
  TrayFlags& t = s_.tray;
  auto entry = [](std::string label, std::function<void()> action, std::function<bool()> checked = {}) {
    return MenuEntry{checked ? MenuEntry::Kind::check : MenuEntry::Kind::command, std::move(label), std::move(action),
                     std::move(checked)};
  };
  MenuEntry show_hide = entry("Show/Hide", tray_action([this] { hide_or_show_window(); }));
  show_hide.is_default = true;

  Menu menu{
      entry("More options", tray_action([this] { dialogs_.more_options.open(); })),
      kSeparator,
      entry("Auto line break (Copy/Paste)", tray_action([this] { auto_line_break_copy_paste_trayicon(); }),
            [&t] { return t.auto_line_break_copy_paste_state.load(); }),
      kSeparator,
      entry("Fix numbers", tray_action([this] { change_fix_after_numbers_trayicon(); }),
            [&t] { return t.fix_after_numbers_state.load(); }),
      entry("Fix special characters", tray_action([this] { change_fix_after_special_characters_trayicon(); }),
            [&t] { return t.fix_after_special_characters_state.load(); }),
      entry("Fix non right-to-left language",
            tray_action([this] { change_fix_after_non_right_to_left_language_trayicon(); }),
            [&t] { return t.fix_after_non_right_to_left_language_state.load(); }),
      kSeparator,
      entry("Always on top", tray_action([this] { change_always_on_top_trayicon(); }),
            [&t] { return t.always_on_top_state.load(); }),
      kSeparator,
      entry("Debug Mode", tray_action([this] { toggle_debug_mode(); }), [this] { return s_.settings.debug_mode.load(); }),
      std::move(show_hide),
      // Start/stop may run on any thread; exit's box and the end of the event loop belong to
      // the UI thread.
      entry("Start/Stop (Ctrl+Shift+Alt)", std::move(start_stop)),
      entry("Exit", [this, exit = std::move(exit)] { views_.main_window.run_on_ui_thread(exit); }),
  };
  views_.tray_icon.run("Mirvane", ui_data_file(data_dir_, "off.ico"), "Stopped", std::move(menu));
}

// --- Options menu ----------------------------------------------------------------------------

void MainMenus::change_always_on_top() {
  const bool on = s_.settings.always_on_top.load();
  views_.main_window.set_topmost(on);
  s_.tray.always_on_top_state = on;
  views_.tray_icon.update_menu();
}

void MainMenus::change_interact_with_numbers_continuous_writing() {
  s_.tray.fix_after_numbers_state = s_.settings.interact_with_numbers_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void MainMenus::change_interact_with_special_characters_continuous_writing() {
  s_.tray.fix_after_special_characters_state = s_.settings.interact_with_special_characters_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void MainMenus::change_interact_with_non_right_to_left_language_continuous_writing() {
  s_.tray.fix_after_non_right_to_left_language_state =
      s_.settings.interact_with_non_right_to_left_language_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void MainMenus::hide_window() { views_.main_window.minimize(); }

void MainMenus::hide_or_show_window() {
  if (views_.main_window.placement().minimized)
    views_.main_window.restore();
  else
    views_.main_window.minimize();
}

// --- Tray handlers ---------------------------------------------------------------------------

void MainMenus::change_fix_after_numbers_trayicon() {
  flip_with_flag(s_.settings.interact_with_numbers_continuous_writing, s_.tray.fix_after_numbers_state);
}

void MainMenus::change_fix_after_special_characters_trayicon() {
  flip_with_flag(s_.settings.interact_with_special_characters_continuous_writing,
                 s_.tray.fix_after_special_characters_state);
}

void MainMenus::change_fix_after_non_right_to_left_language_trayicon() {
  flip_with_flag(s_.settings.interact_with_non_right_to_left_language_continuous_writing,
                 s_.tray.fix_after_non_right_to_left_language_state);
}

void MainMenus::change_always_on_top_trayicon() {
  s_.settings.always_on_top = !s_.settings.always_on_top.load();
  change_always_on_top();
}

void MainMenus::auto_line_break_copy_paste_trayicon() {
  if (s_.settings.auto_line_break.load()) {
    s_.settings.auto_line_break = false;
    s_.tray.auto_line_break_copy_paste_state = false;
  } else {
    s_.settings.auto_line_break = true;
    s_.tray.auto_line_break_copy_paste_state = true;
    dialogs_.auto_line_break.open_if_on();
  }
  // An open dialog's check button shows the setting.
  dialogs_.auto_line_break.show_setting();
  try {
    s_.clipboard.refresh_clipboard_for_auto_line_break();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not wrap the clipboard again: ") + e.what());
  }
}

// --- Debug Mode ------------------------------------------------------------------------------

void MainMenus::save_debug_mode(int value) { s_.configuration.save_debug_mode(value != 0); }

void MainMenus::toggle_debug_mode() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, !s_.settings.debug_mode.load(),
                                    [this](int v) { save_debug_mode(v); });
  views_.tray_icon.update_menu();
  try {
    debug_mode_var = s_.settings.debug_mode.load() ? 1 : 0;
    views_.main_window.refresh_menus();
  } catch (const std::exception&) {
    // The Options menu's tick follows at its next draw.
  }
}

void MainMenus::apply_debug_mode_menu() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, debug_mode_var.load() != 0,
                                    [this](int v) { save_debug_mode(v); });
  views_.tray_icon.update_menu();
}

}  // namespace mirvane
