#include "ui/user_interface.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/logging.h"
#include "mirvane_version.h"
#include "platform/web_address.h"
#include "settings/data_files.h"
#include "text/utf.h"
#include "ui/decimal_number.h"

namespace mirvane {
namespace {

bool is_character(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The line length as the spinbox shows it.
std::string line_length_text(const LineLength& value) { return value.is_text ? value.text : std::to_string(value.number); }

int whole_number(const std::string& text, const char* what) {
  const std::optional<int> value = parse_decimal_int(text);
  if (!value) throw std::invalid_argument(std::string(what) + " is not a whole number: '" + text + "'");
  return *value;
}


}  // namespace

UserInterface::UserInterface(const std::filesystem::path& data_dir, Views views, Services services)
    : data_dir_(data_dir), views_(views), s_(services) {}

std::filesystem::path UserInterface::_data_file(std::string_view name) const {
  return data_path(data_dir_, std::string("/") + std::string(name));
}

void UserInterface::define_gui_variables(std::function<void()> start_stop, std::function<void()> exit) {
  Settings& st = s_.settings;
  debug_mode_var = st.debug_mode.load() ? 1 : 0;

  auto check = [](std::string label, std::function<void()> action, std::function<bool()> checked) {
    return MenuEntry{MenuEntry::Kind::check, std::move(label), std::move(action), std::move(checked)};
  };
  auto command = [](std::string label, std::function<void()> action) {
    return MenuEntry{MenuEntry::Kind::command, std::move(label), std::move(action), {}};
  };
  const MenuEntry separator{MenuEntry::Kind::separator, {}, {}, {}};

  Menu file_menu{command("About", [this] { about_menu(); }), command("Exit", exit)};
  Menu options_menu{
      command("Hide", [this] { hide_window(); }),
      command("Start/Stop (Ctrl+Shift+Alt)", start_stop),
      check(
          "Always on top",
          [this, &st] {
            st.always_on_top = !st.always_on_top;
            change_always_on_top();
          },
          [&st] { return st.always_on_top.load(); }),
      separator,
      check(
          "Fix numbers",
          [this, &st] {
            st.interact_with_numbers_continuous_writing = !st.interact_with_numbers_continuous_writing;
            change_interact_with_numbers_continuous_writing();
          },
          [&st] { return st.interact_with_numbers_continuous_writing.load(); }),
      check(
          "Fix special characters",
          [this, &st] {
            st.interact_with_special_characters_continuous_writing =
                !st.interact_with_special_characters_continuous_writing;
            change_interact_with_special_characters_continuous_writing();
          },
          [&st] { return st.interact_with_special_characters_continuous_writing.load(); }),
      check(
          "Fix non right-to-left language",
          [this, &st] {
            st.interact_with_non_right_to_left_language_continuous_writing =
                !st.interact_with_non_right_to_left_language_continuous_writing;
            change_interact_with_non_right_to_left_language_continuous_writing();
          },
          [&st] { return st.interact_with_non_right_to_left_language_continuous_writing.load(); }),
      separator,
      check(
          "Auto line break (Copy/Paste)",
          [this, &st] {
            st.auto_line_break = !st.auto_line_break;
            auto_line_break_menu();
          },
          [&st] { return st.auto_line_break.load(); }),
      separator,
      check(
          "Debug Mode",
          [this] {
            debug_mode_var = debug_mode_var.load() ? 0 : 1;
            _toggle_debug_mode_menu();
          },
          [this] { return debug_mode_var.load() != 0; }),
      separator,
      command("More options", [this] { more_options_menu(); }),
  };

  MainWindowContents contents;
  contents.title = "Mirvane";
  contents.icon = _data_file("mirvane-icon.ico");
  contents.image_on = _data_file("on.jpg");
  contents.image_off = _data_file("off.jpg");
  contents.start_stop = std::move(start_stop);
  contents.status_text = "Stopped";
  contents.menus = {{"File", std::move(file_menu)}, {"Options", std::move(options_menu)}};
  views_.main_window.build(std::move(contents));
}

std::function<void()> UserInterface::_tray_action(void (UserInterface::*handler)()) {
  return [this, handler] {
    views_.main_window.run_on_ui_thread([this, handler] {
      (this->*handler)();
      // The work ran on the UI thread, perhaps after the tray's own rebuild: rebuild again so
      // the ticks show its result.
      views_.tray_icon.update_menu();
      views_.main_window.refresh_menus();
    });
  };
}

void UserInterface::run_trayicon(std::function<void()> start_stop, std::function<void()> exit) {
  TrayFlags& t = s_.tray;
  auto entry = [](std::string label, std::function<void()> action, std::function<bool()> checked = {}) {
    return MenuEntry{checked ? MenuEntry::Kind::check : MenuEntry::Kind::command, std::move(label), std::move(action),
                     std::move(checked)};
  };
  const MenuEntry separator{MenuEntry::Kind::separator, {}, {}, {}};
  MenuEntry show_hide = entry("Show/Hide", _tray_action(&UserInterface::hide_or_show_window));
  show_hide.is_default = true;

  Menu menu{
      entry("More options", _tray_action(&UserInterface::more_options_menu)),
      separator,
      entry("Auto line break (Copy/Paste)", _tray_action(&UserInterface::auto_line_break_copy_paste_trayicon),
            [&t] { return t.auto_line_break_copy_paste_state.load(); }),
      separator,
      entry("Fix numbers", _tray_action(&UserInterface::change_fix_after_numbers_trayicon),
            [&t] { return t.fix_after_numbers_state.load(); }),
      entry("Fix special characters", _tray_action(&UserInterface::change_fix_after_special_characters_trayicon),
            [&t] { return t.fix_after_special_characters_state.load(); }),
      entry("Fix non right-to-left language",
            _tray_action(&UserInterface::change_fix_after_non_right_to_left_language_trayicon),
            [&t] { return t.fix_after_non_right_to_left_language_state.load(); }),
      separator,
      entry("Always on top", _tray_action(&UserInterface::change_always_on_top_trayicon),
            [&t] { return t.always_on_top_state.load(); }),
      separator,
      entry("Debug Mode", _tray_action(&UserInterface::toggle_debug_mode),
            [this] { return s_.settings.debug_mode.load(); }),
      std::move(show_hide),
      // Start/stop may run on any thread; exit's box and the end of the event loop belong to
      // the UI thread.
      entry("Start/Stop (Ctrl+Shift+Alt)", std::move(start_stop)),
      entry("Exit", [this, exit = std::move(exit)] { views_.main_window.run_on_ui_thread(exit); }),
  };
  views_.tray_icon.run("Mirvane", _data_file("off.ico"), "Stopped", std::move(menu));
}

// --- Main window and Options menu ------------------------------------------------------------

void UserInterface::change_always_on_top() {
  const bool on = s_.settings.always_on_top.load();
  views_.main_window.set_topmost(on);
  s_.tray.always_on_top_state = on;
  views_.tray_icon.update_menu();
}

void UserInterface::change_interact_with_numbers_continuous_writing() {
  s_.tray.fix_after_numbers_state = s_.settings.interact_with_numbers_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void UserInterface::change_interact_with_special_characters_continuous_writing() {
  s_.tray.fix_after_special_characters_state = s_.settings.interact_with_special_characters_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void UserInterface::change_interact_with_non_right_to_left_language_continuous_writing() {
  s_.tray.fix_after_non_right_to_left_language_state =
      s_.settings.interact_with_non_right_to_left_language_continuous_writing.load();
  views_.tray_icon.update_menu();
}

void UserInterface::hide_window() { views_.main_window.minimize(); }

void UserInterface::hide_or_show_window() {
  if (views_.main_window.placement().minimized)
    views_.main_window.restore();
  else
    views_.main_window.minimize();
}

// --- Tray handlers ---------------------------------------------------------------------------

namespace {

void flip_with_flag(std::atomic<bool>& live, std::atomic<bool>& flag) {
  const bool on = !live.load();
  live = on;
  flag = on;
}

}  // namespace

void UserInterface::change_fix_after_numbers_trayicon() {
  flip_with_flag(s_.settings.interact_with_numbers_continuous_writing, s_.tray.fix_after_numbers_state);
}

void UserInterface::change_fix_after_special_characters_trayicon() {
  flip_with_flag(s_.settings.interact_with_special_characters_continuous_writing,
                 s_.tray.fix_after_special_characters_state);
}

void UserInterface::change_fix_after_non_right_to_left_language_trayicon() {
  flip_with_flag(s_.settings.interact_with_non_right_to_left_language_continuous_writing,
                 s_.tray.fix_after_non_right_to_left_language_state);
}

void UserInterface::change_always_on_top_trayicon() {
  s_.settings.always_on_top = !s_.settings.always_on_top.load();
  change_always_on_top();
}

void UserInterface::auto_line_break_copy_paste_trayicon() {
  if (s_.settings.auto_line_break.load()) {
    s_.settings.auto_line_break = false;
    s_.tray.auto_line_break_copy_paste_state = false;
  } else {
    s_.settings.auto_line_break = true;
    s_.tray.auto_line_break_copy_paste_state = true;
    auto_line_break_menu();
  }
  try {
    s_.clipboard._refresh_clipboard_for_auto_line_break();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

// --- Debug Mode ------------------------------------------------------------------------------

void UserInterface::_save_debug_mode(int value) { s_.configuration.save_debug_mode(value != 0); }

void UserInterface::toggle_debug_mode() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, !s_.settings.debug_mode.load(),
                                    [this](int v) { _save_debug_mode(v); });
  views_.tray_icon.update_menu();
  try {
    debug_mode_var = s_.settings.debug_mode.load() ? 1 : 0;
    views_.main_window.refresh_menus();
  } catch (const std::exception&) {
    // The Options menu's tick follows at its next draw.
  }
}

void UserInterface::_toggle_debug_mode_menu() {
  s_.debug_logging.apply_debug_mode(s_.settings.debug_mode, debug_mode_var.load() != 0,
                                    [this](int v) { _save_debug_mode(v); });
  views_.tray_icon.update_menu();
}

// --- Dialog bookkeeping ----------------------------------------------------------------------

bool UserInterface::is_open(DialogKind kind) const {
  switch (kind) {
    case DialogKind::more_options: return more_options_window_open.load();
    case DialogKind::apps_list: return apps_list_window_open.load();
    case DialogKind::insert: return new_item_window_open.load();
    case DialogKind::auto_line_break: return auto_line_break_window_open.load();
    case DialogKind::about: return about_window_open.load();
  }
  return false;
}

std::vector<DialogKind> UserInterface::grabs() const { return grabs_; }

void UserInterface::_open(DialogKind kind) {
  views_.dialogs.open_dialog(kind, widgets_);
  grabs_.erase(std::remove(grabs_.begin(), grabs_.end(), kind), grabs_.end());
  grabs_.push_back(kind);
}

void UserInterface::_close(DialogKind kind) {
  views_.dialogs.close_dialog(kind);
  grabs_.erase(std::remove(grabs_.begin(), grabs_.end(), kind), grabs_.end());
}

void UserInterface::_refresh(DialogKind kind) {
  if (is_open(kind)) views_.dialogs.refresh_dialog(kind, widgets_);
}

// --- More options ----------------------------------------------------------------------------

void UserInterface::_fill_special_characters_entry() {
  widgets_.special_characters_entry.clear();
  const auto list = s_.lists.special_characters_to_interact_continuous_writing.get();
  if (!list->has_value()) {
    log_warning("The special characters list is not loaded");
    return;
  }
  for (const char32_t c : **list) {
    if (is_character(c))
      widgets_.special_characters_entry.push_back(c);
    else
      log_warning("Not a character: code point " + std::to_string(static_cast<unsigned long>(c)));
  }
}

void UserInterface::more_options_menu() {
  if (more_options_window_open.load()) return;
  more_options_window_open = true;
  views_.main_window.set_topmost(false);

  const Settings& st = s_.settings;
  _fill_special_characters_entry();
  try {
    widgets_.fonts = s_.zezavirid._list_hebrew_arabic_fonts();
  } catch (const std::exception& e) {
    log_warning(e.what());
    widgets_.fonts.clear();
  }
  widgets_.font_combobox = *st.textpic_font.get();
  widgets_.font_size_spinbox = std::to_string(st.textpic_size.load());
  widgets_.resolution_combobox = st.textpic_dpi.load() == 96 ? 0 : 1;
  widgets_.background_combobox = st.textpic_bg_transparent.load() != 0 ? 0 : 1;
  widgets_.alignment_combobox = st.textpic_align.load();
  widgets_.apps_list_button_enabled = st.interact_all_apps.load() != 1;
  _open(DialogKind::more_options);
}

void UserInterface::more_options_exit() {
  if (!more_options_window_open.load()) return;
  Settings& st = s_.settings;
  try {
    s_.configuration.set_tray_flags_from_defaults();
    s_.shapers.set_directory_from_settings();
    try {
      st.textpic_font.set(widgets_.font_combobox);
      st.textpic_dpi = widgets_.resolution_combobox == 0 ? 96 : 300;
      st.textpic_bg_transparent = widgets_.background_combobox == 0 ? 1 : 0;
      st.textpic_align = widgets_.alignment_combobox;
    } catch (const std::exception& e) {
      log_warning(std::string("Failed to read textpic combobox values: ") + e.what());
    }
    // Every number is read before the file is touched: a font size that is not a number saves
    // nothing and keeps the dialog open.
    st.textpic_size = whole_number(widgets_.font_size_spinbox, "Font size");
    s_.configuration.save_more_options();
    s_.shapers.rebuild_both_guarded();
    views_.tray_icon.update_menu();
    s_.list_files.save_special_characters(widgets_.special_characters_entry);

    // The dialog goes with the windows it owns. The Apps List closes unsaved, and its flag is
    // cleared so that its button works again when the dialog is next opened.
    if (new_item_window_open.exchange(false)) _close(DialogKind::insert);
    if (apps_list_window_open.exchange(false)) _close(DialogKind::apps_list);
    _close(DialogKind::more_options);
    more_options_window_open = false;
    views_.main_window.set_topmost(st.always_on_top.load());
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void UserInterface::reset_more_options() {
  more_options_exit();
  try {
    s_.configuration.reset_settings([this] {
      // The reset has just set textpic_size. When the close failed the dialog is still open, and
      // its font-size spinbox, bound to textpic_size, shows the new value.
      if (more_options_window_open.load()) {
        widgets_.font_size_spinbox = std::to_string(s_.settings.textpic_size.load());
        _refresh(DialogKind::more_options);
      }
      views_.tray_icon.update_menu();
    });
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  try {
    s_.list_files.reset_apps_list();
    s_.list_files.reset_special_characters();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  more_options_menu();
}

void UserInterface::radio_optimize_for_arabic_down() {
  s_.settings.optimize_for_arabic = 1;
  s_.settings.optimize_for_kurdish = 0;
}

void UserInterface::radio_optimize_for_kurdish_down() {
  s_.settings.optimize_for_kurdish = 1;
  s_.settings.optimize_for_arabic = 0;
}

void UserInterface::radio_all_apps_left_down() {
  s_.settings.interact_all_apps = 1;
  s_.settings.interact_with_specific_apps = 0;
  widgets_.apps_list_button_enabled = false;
  _refresh(DialogKind::more_options);
}

void UserInterface::radio_specific_apps_left_down() {
  s_.settings.interact_with_specific_apps = 1;
  s_.settings.interact_all_apps = 0;
  widgets_.apps_list_button_enabled = true;
  _refresh(DialogKind::more_options);
}

void UserInterface::set_special_characters_entry(std::u32string text) {
  widgets_.special_characters_entry = std::move(text);
  _refresh(DialogKind::more_options);
}

void UserInterface::set_font_combobox(std::string text) {
  widgets_.font_combobox = std::move(text);
  _refresh(DialogKind::more_options);
}

void UserInterface::set_font_size_spinbox(std::string text) {
  // Bound to textpic_size: a number takes effect at once; other text waits for Close to fail.
  if (const std::optional<int> size = parse_decimal_int(text)) s_.settings.textpic_size = *size;
  widgets_.font_size_spinbox = std::move(text);
  _refresh(DialogKind::more_options);
}

void UserInterface::set_resolution_combobox(int index) {
  widgets_.resolution_combobox = index;
  _refresh(DialogKind::more_options);
}

void UserInterface::set_background_combobox(int index) {
  widgets_.background_combobox = index;
  _refresh(DialogKind::more_options);
}

void UserInterface::set_alignment_combobox(int index) {
  widgets_.alignment_combobox = index;
  _refresh(DialogKind::more_options);
}

// --- Apps List -------------------------------------------------------------------------------

void UserInterface::apps_list_menu() {
  // The "Apps List" button lives in the More options dialog and is disabled in all-apps mode.
  if (!more_options_window_open.load() || !widgets_.apps_list_button_enabled) return;
  if (apps_list_window_open.load()) return;
  apps_list_window_open = true;
  widgets_.apps_list_rows.clear();
  widgets_.apps_list_selection.reset();
  try {
    widgets_.apps_list_rows = s_.list_files.read_apps_list_rows();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  _open(DialogKind::apps_list);
}

void UserInterface::NewItem() {
  if (!apps_list_window_open.load()) return;
  // Each "New" makes a new Insert dialog; one still open is replaced.
  if (new_item_window_open.exchange(false)) _close(DialogKind::insert);
  new_item_window_open = true;
  widgets_.insert_entry.clear();
  _open(DialogKind::insert);
}

void UserInterface::new_item_ok_function() {
  if (!new_item_window_open.load()) return;
  widgets_.apps_list_rows.push_back(widgets_.insert_entry);
  new_item_cancel();
  _refresh(DialogKind::apps_list);
}

void UserInterface::new_item_cancel() {
  if (!new_item_window_open.exchange(false)) return;
  _close(DialogKind::insert);
}

void UserInterface::OnDelete() {
  try {
    const std::optional<std::size_t> row = widgets_.apps_list_selection;
    if (!row || *row >= widgets_.apps_list_rows.size()) throw std::out_of_range("No application is selected");
    widgets_.apps_list_rows.erase(widgets_.apps_list_rows.begin() + static_cast<std::ptrdiff_t>(*row));
    widgets_.apps_list_selection.reset();
    _refresh(DialogKind::apps_list);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void UserInterface::apps_list_window_exit() {
  if (!apps_list_window_open.load()) return;
  s_.list_files.save_apps_list(widgets_.apps_list_rows);
  try {
    new_item_cancel();
    _close(DialogKind::apps_list);
    apps_list_window_open = false;
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void UserInterface::set_apps_list_selection(std::optional<std::size_t> row) {
  widgets_.apps_list_selection = row;
  _refresh(DialogKind::apps_list);
}

void UserInterface::set_insert_entry(std::string text) {
  widgets_.insert_entry = std::move(text);
  _refresh(DialogKind::insert);
}

// --- Auto line break -------------------------------------------------------------------------

void UserInterface::auto_line_break_menu() {
  if (!auto_line_break_window_open.load() && s_.settings.auto_line_break.load()) {
    auto_line_break_window_open = true;
    views_.main_window.set_topmost(false);
    widgets_.auto_line_break_spinbox = line_length_text(*s_.settings.auto_line_break_spinbox_value.get());
    _open(DialogKind::auto_line_break);
    return;
  }
  s_.tray.auto_line_break_copy_paste_state = false;
  views_.tray_icon.update_menu();
}

void UserInterface::set_auto_line_break_spinbox(std::string text) {
  // Bound to the live line length: the conversion uses what the spinbox holds from now on.
  LineLength value;
  if (const std::optional<int> number = parse_decimal_int(text)) {
    value.number = *number;
  } else {
    value.is_text = true;
    value.text = text;
  }
  s_.settings.auto_line_break_spinbox_value.set(std::move(value));
  widgets_.auto_line_break_spinbox = std::move(text);
  _refresh(DialogKind::auto_line_break);
}

void UserInterface::auto_line_break_ok() {
  if (!auto_line_break_window_open.load()) return;
  s_.configuration.save_line_length(widgets_.auto_line_break_spinbox);
  s_.tray.auto_line_break_copy_paste_state = s_.settings.auto_line_break.load();
  views_.tray_icon.update_menu();
  auto_line_break_exit();
}

void UserInterface::auto_line_break_exit() {
  if (!auto_line_break_window_open.load()) return;
  try {
    const int length = whole_number(widgets_.auto_line_break_spinbox, "Line length");
    log_warning(std::to_string(length));
    _close(DialogKind::auto_line_break);
    auto_line_break_window_open = false;
    views_.main_window.set_topmost(s_.settings.always_on_top.load());
    s_.clipboard._refresh_clipboard_for_auto_line_break();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

// --- About -----------------------------------------------------------------------------------

void UserInterface::about_menu() {
  if (about_window_open.load()) return;
  about_window_open = true;
  views_.main_window.set_topmost(false);
  std::string base = *s_.settings.website_base_address.get();
  while (!base.empty() && base.back() == '/') base.pop_back();
  widgets_.about_version_label = kAboutVersionLabel;
  widgets_.about_links = {base + std::string(kHomePath), base + std::string(kSupportPath),
                          base + std::string(kTutorialPath)};
  _open(DialogKind::about);
}

void UserInterface::about_window_exit() {
  if (!about_window_open.load()) return;
  try {
    _close(DialogKind::about);
    about_window_open = false;
    views_.main_window.set_topmost(s_.settings.always_on_top.load());
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void UserInterface::callback(const std::string& url) {
  if (!is_web_address(url)) {
    log_warning("Refused to open an address that is not a web page: " + url);
    return;
  }
  try {
    views_.browser.open_url(url);
  } catch (const std::exception&) {
    // A browser that cannot be started is not reported.
  }
}

}  // namespace mirvane
