/*
 * Builds the Options and tray menus from the settings table plus a few fixed entries, and carries
 * out what a click does. Entries hold closures that read their tick from an atomic when asked, so
 * a menu is built once and afterwards only refreshed. A click in Options flips the live flag and
 * then runs options_changed; a click in the tray is posted to the UI thread, where tray_changed
 * flips the flag itself. The two menus tick from different state: Options from the live flag, the
 * tray from its own mark.
 */
#include "ui/main_menus.h"

#include <exception>
#include <utility>

#include "base/logging.h"
#include "settings/setting_table.h"
#include "ui/about_dialog.h"
#include "ui/auto_line_break_dialog.h"
#include "ui/more_options_dialog.h"

namespace mirvane {
namespace {

MenuEntry command(std::string label, std::function<void()> action) {
  return MenuEntry{MenuEntry::Kind::command, std::move(label), std::move(action), {}};
}

const MenuEntry kSeparator{MenuEntry::Kind::separator, {}, {}, {}};

}  // namespace

MainMenus::MainMenus(const std::filesystem::path& data_dir, UiViews views, UiServices services, Dialogs dialogs)
    : data_dir_(data_dir), views_(views), s_(services), dialogs_(dialogs) {}

void MainMenus::add_options_entries(Menu& menu, int group) {
  for (const Setting& setting : settings_table()) {
    if (setting.options_menu != group) continue;
    // The closures keep references to this flag and to the table's row, so both must outlive the
    // menu.
    std::atomic<bool>& live = s_.settings.*setting.live;
    menu.push_back(MenuEntry{MenuEntry::Kind::check, setting.menu_label,
                             [this, &setting, &live] {
                               // Flipped before the call, because options_changed reads the flag
                               // as the new value.
                               live = !live.load();
                               options_changed(setting);
                             },
                             [&live] { return live.load(); }});
  }
}

void MainMenus::add_tray_entries(Menu& menu, int group) {
  for (const Setting& setting : settings_table()) {
    if (setting.tray_menu != group) continue;
    // The tick comes from the tray's mark, which can differ from the live flag: a change made in
    // Options moves it only when options_move_tray is set.
    std::atomic<bool>& mark = s_.tray.*setting.tray;
    menu.push_back(MenuEntry{MenuEntry::Kind::check, setting.menu_label,
                             tray_action([this, &setting] { tray_changed(setting); }),
                             [&mark] { return mark.load(); }});
  }
}

void MainMenus::build_main_window(std::function<void()> start_stop, std::function<void()> exit) {
  Settings& st = s_.settings;
  // Seeded from the setting so that the first click on Debug Mode flips away from the value in
  // force.
  debug_mode_var = st.debug_mode.load() ? 1 : 0;

  Menu file_menu{command("About", [this] { dialogs_.about.open(); }), command("Exit", exit)};
  Menu options_menu{command("Hide", [this] { hide_window(); }), command("Start/Stop (Ctrl+Shift+Alt)", start_stop)};
  // Groups count from 1, so a setting whose options_menu is 0 gets no entry here. A separator
  // follows each group, even an empty one.
  for (int group = 1; group <= kMenuGroups; ++group) {
    add_options_entries(options_menu, group);
    options_menu.push_back(kSeparator);
  }
  options_menu.push_back(MenuEntry{MenuEntry::Kind::check, "Debug Mode",
                                   [this] {
                                     debug_mode_var = debug_mode_var.load() ? 0 : 1;
                                     apply_debug_mode_menu();
                                   },
                                   [this] { return debug_mode_var.load() != 0; }});
  options_menu.push_back(kSeparator);
  options_menu.push_back(command("More options", [this] { dialogs_.more_options.open(); }));

  MainWindowContents contents;
  contents.title = "Mirvane";
  contents.icon = ui_data_file(data_dir_, "mirvane-icon.ico");
  contents.image_on = ui_data_file(data_dir_, "on.jpg");
  contents.image_off = ui_data_file(data_dir_, "off.jpg");
  // Moved only here, after the Options menu has taken its own copy above.
  contents.start_stop = std::move(start_stop);
  contents.status_text = "Stopped";
  contents.menus = {{"File", std::move(file_menu)}, {"Options", std::move(options_menu)}};
  views_.main_window.build(std::move(contents));
}

std::function<void()> MainMenus::tray_action(std::function<void()> handler) {
  // The inner closure copies the handler, so the same entry can be clicked again. If the handler
  // throws, the two refreshes after it are skipped.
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
  auto entry = [](std::string label, std::function<void()> action, std::function<bool()> checked = {}) {
    // Braced initializers run left to right, so `checked` is tested before it is moved out. An
    // entry given no tick function becomes a plain command.
    return MenuEntry{checked ? MenuEntry::Kind::check : MenuEntry::Kind::command, std::move(label), std::move(action),
                     std::move(checked)};
  };
  MenuEntry show_hide = entry("Show/Hide", tray_action([this] { hide_or_show_window(); }));
  show_hide.is_default = true;

  Menu menu{entry("More options", tray_action([this] { dialogs_.more_options.open(); })), kSeparator};
  for (int group = 1; group <= kMenuGroups; ++group) {
    add_tray_entries(menu, group);
    menu.push_back(kSeparator);
  }
  // This tick reads debug_mode itself, while the Options entry reads debug_mode_var;
  // toggle_debug_mode and apply_debug_mode_menu keep the two in step.
  menu.push_back(
      entry("Debug Mode", tray_action([this] { toggle_debug_mode(); }), [this] { return s_.settings.debug_mode.load(); }));
  menu.push_back(std::move(show_hide));
  // Start/stop may run on any thread; exit's box and the end of the event loop belong to the UI
  // thread.
  menu.push_back(entry("Start/Stop (Ctrl+Shift+Alt)", std::move(start_stop)));
  // Posted directly instead of through tray_action, so no menu refresh follows the exit handler.
  menu.push_back(entry("Exit", [this, exit = std::move(exit)] { views_.main_window.run_on_ui_thread(exit); }));
  views_.tray_icon.run("Mirvane", ui_data_file(data_dir_, "off.ico"), "Stopped", std::move(menu));
}

// --- Settings' entries ------------------------------------------------------------------------

void MainMenus::options_changed(const Setting& setting) {
  const bool on = (s_.settings.*setting.live).load();
  switch (setting.on_change) {
    case OnChange::nothing: break;
    case OnChange::topmost: views_.main_window.set_topmost(on); break;
    case OnChange::auto_line_break: dialogs_.auto_line_break.open_if_on(); break;
  }
  // Without options_move_tray the mark keeps its value and the tray menu is not rebuilt.
  if (setting.options_move_tray) {
    s_.tray.*setting.tray = on;
    views_.tray_icon.update_menu();
  }
}

void MainMenus::tray_changed(const Setting& setting) {
  // The new value comes from the live flag, not from the tray's mark, and is written to both. If
  // the flag is true and the mark false, one click makes both false.
  const bool on = !(s_.settings.*setting.live).load();
  s_.settings.*setting.live = on;
  s_.tray.*setting.tray = on;
  switch (setting.on_change) {
    case OnChange::nothing: break;
    case OnChange::topmost: views_.main_window.set_topmost(on); break;
    case OnChange::auto_line_break:
      if (on) dialogs_.auto_line_break.open_if_on();
      // An open dialog's check button shows the setting.
      dialogs_.auto_line_break.show_setting();
      // A failure here is only logged: the setting has changed already and stays changed.
      try {
        s_.clipboard.refresh_clipboard_for_auto_line_break();
      } catch (const std::exception& e) {
        log_warning(std::string("Could not wrap the clipboard again: ") + e.what());
      }
      break;
  }
}

void MainMenus::hide_window() { views_.main_window.minimize(); }

void MainMenus::hide_or_show_window() {
  if (views_.main_window.placement().minimized)
    views_.main_window.restore();
  else
    views_.main_window.minimize();
}

// --- Debug Mode ------------------------------------------------------------------------------

void MainMenus::save_debug_mode(int value) { s_.configuration.save_debug_mode(value != 0); }

void MainMenus::toggle_debug_mode() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, !s_.settings.debug_mode.load(),
                                    [this](int v) { save_debug_mode(v); });
  views_.tray_icon.update_menu();
  try {
    // Read back from debug_mode after the call, so the Options tick shows the value that holds and
    // not the one asked for.
    debug_mode_var = s_.settings.debug_mode.load() ? 1 : 0;
    views_.main_window.refresh_menus();
  } catch (const std::exception&) {
    // The Options menu's tick follows at its next draw.
  }
}

// Works in the opposite direction to toggle_debug_mode: the menu's value has been flipped already
// and debug_mode is made to follow it.
void MainMenus::apply_debug_mode_menu() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, debug_mode_var.load() != 0,
                                    [this](int v) { save_debug_mode(v); });
  views_.tray_icon.update_menu();
}

}  // namespace mirvane
