/*
 * Takes the More options dialog from opening through editing to saving. Opening copies the
 * settings into the widgets shared through DialogStack; radio buttons and a valid font size then
 * change settings at once, while the comboboxes and the special characters wait in the widgets
 * until close reads them. Closing applies and saves first and destroys the window last, so an
 * exception on the way leaves the dialog open. The setters end in refresh, which copies the bound
 * settings into the widgets again before redrawing.
 */
#include "ui/more_options_dialog.h"

#include <exception>
#include <string>
#include <utility>

#include "base/logging.h"
#include "ui/bound_widgets.h"
#include "ui/decimal_number.h"
#include "ui/save_failure_notice.h"

namespace mirvane {
namespace {

// Accepts code points up to 0x10FFFF except the surrogates: 0xD7FF and 0xE000 pass, 0xD800 does
// not.
bool is_character(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

}  // namespace

void MoreOptionsDialog::refresh() {
  show_bound_values(s_.settings, stack_.widgets);
  stack_.refresh(DialogKind::more_options);
}

void MoreOptionsDialog::fill_special_characters_entry() {
  std::u32string& entry = stack_.widgets.special_characters_entry;
  // Cleared first, so a list that is not loaded leaves the entry empty instead of showing text
  // from an earlier opening.
  entry.clear();
  const auto list = s_.lists.special_characters_to_interact_continuous_writing.get();
  if (!list->has_value()) {
    log_warning("The special characters list is not loaded");
    return;
  }
  for (const char32_t c : **list) {
    if (is_character(c))
      entry.push_back(c);
    else
      log_warning("Not a character: code point " + std::to_string(static_cast<unsigned long>(c)));
  }
}

void MoreOptionsDialog::open() {
  // A second call while the dialog is open ends here, before the widgets are refilled, so edits in
  // progress are not overwritten.
  if (!stack_.begin_open(DialogKind::more_options)) return;
  // Stays off while the dialog is open; close restores it from always_on_top.
  views_.main_window.set_topmost(false);

  const Settings& st = s_.settings;
  DialogWidgets& w = stack_.widgets;
  fill_special_characters_entry();
  try {
    w.fonts = s_.zezavirid.list_hebrew_arabic_fonts();
  } catch (const std::exception& e) {
    log_warning(e.what());
    w.fonts.clear();
  }
  w.font_combobox = *st.textpic_font.get();
  w.font_size_spinbox = std::to_string(st.textpic_size.load());
  // Index 0 stands for 96 and index 1 for anything else; close writes 96 or 300 back. The
  // background is reversed, with index 0 meaning transparent (setting 1), and the alignment is
  // stored as the index itself.
  w.resolution_combobox = st.textpic_dpi.load() == 96 ? 0 : 1;
  w.background_combobox = st.textpic_bg_transparent.load() != 0 ? 0 : 1;
  w.alignment_combobox = st.textpic_align.load();
  w.apps_list_button_enabled = st.interact_all_apps.load() != 1;
  show_bound_values(st, w);
  show_sign_in_start();
  stack_.show(DialogKind::more_options);
}

void MoreOptionsDialog::show_sign_in_start() {
  if (!s_.sign_in_start) return;
  // When the state cannot be read, the check shows off.
  bool on = false;
  try {
    on = s_.sign_in_start->enabled();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  stack_.widgets.checks[kSignInStartCheck] = on;
}

void MoreOptionsDialog::set_sign_in_start(bool on) {
  if (!s_.sign_in_start) return;
  try {
    s_.sign_in_start->set_enabled(on);
    log_info(on ? "Mirvane starts when the user signs in" : "Mirvane no longer starts when the user signs in");
  } catch (const std::exception& e) {
    log_warning(e.what());
    // Guarded separately so that a message box that fails cannot skip the reread below, which sets
    // the check from the actual state after success and failure alike.
    try {
      s_.message_boxes.show_error("Mirvane", std::string("Cannot change the start at sign-in: ") + e.what());
    } catch (const std::exception&) {
      // Logged already.
    }
  }
  show_sign_in_start();
  refresh();
}

// An exception caught by the outer handler before the stack_.close calls leaves the dialog open;
// settings assigned by then keep their new values. The inner handler covers the combobox values
// alone, and after it the save goes on.
void MoreOptionsDialog::close() {
  if (!is_open()) return;
  Settings& st = s_.settings;
  const DialogWidgets& w = stack_.widgets;
  try {
    s_.configuration.set_tray_flags_from_defaults();
    s_.shapers.set_directory_from_settings();
    try {
      st.textpic_font.set(w.font_combobox);
      st.textpic_dpi = w.resolution_combobox == 0 ? 96 : 300;
      st.textpic_bg_transparent = w.background_combobox == 0 ? 1 : 0;
      st.textpic_align = w.alignment_combobox;
    } catch (const std::exception& e) {
      log_warning(std::string("Failed to read textpic combobox values: ") + e.what());
    }
    // Every number is read before the file is touched: a font size that is not a number saves
    // nothing and keeps the dialog open.
    st.textpic_size = whole_number(w.font_size_spinbox, "Font size");
    s_.configuration.save_more_options();
    s_.shapers.rebuild_both_guarded();
    views_.tray_icon.update_menu();
    // A list that cannot be saved is reported in a box and does not keep the dialog open.
    tell_unsaved(s_.message_boxes, s_.list_files.save_special_characters(w.special_characters_entry));

    // The dialog goes with the windows it owns. The Apps List closes unsaved, and its flag is
    // cleared so that its button works again when the dialog is next opened.
    stack_.close(DialogKind::insert);
    // Returns false when that window is not open, so no test is needed first.
    stack_.close(DialogKind::apps_list);
    stack_.close(DialogKind::more_options);
    views_.main_window.set_topmost(st.always_on_top.load());
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void MoreOptionsDialog::reset_and_save() {
  // Each step below has its own handler, so a failed one does not stop the next. If this close
  // fails, the dialog is still open and the final open returns at once.
  close();
  try {
    s_.configuration.reset_settings([this] {
      // The reset has just set textpic_size. When the close failed the dialog is still open, and
      // its font-size spinbox, bound to textpic_size, shows the new value.
      if (is_open()) {
        stack_.widgets.font_size_spinbox = std::to_string(s_.settings.textpic_size.load());
        refresh();
      }
      views_.tray_icon.update_menu();
    });
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  try {
    const SaveFailure apps = s_.list_files.reset_apps_list();
    const SaveFailure special = s_.list_files.reset_special_characters();
    // Both lists are reset before anything is said, and one box at most appears: the apps failure
    // if there is one, else the special characters failure.
    tell_unsaved(s_.message_boxes, apps ? apps : special);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  open();
}

// Each radio handler writes both settings of its pair, because show_bound_values ticks every
// button from its own setting.
void MoreOptionsDialog::radio_optimize_for_arabic_down() {
  s_.settings.optimize_for_arabic = 1;
  s_.settings.optimize_for_kurdish = 0;
  refresh();
}

void MoreOptionsDialog::radio_optimize_for_kurdish_down() {
  s_.settings.optimize_for_kurdish = 1;
  s_.settings.optimize_for_arabic = 0;
  refresh();
}

void MoreOptionsDialog::radio_all_apps_left_down() {
  s_.settings.interact_all_apps = 1;
  s_.settings.interact_with_specific_apps = 0;
  // The button's state is not among the values show_bound_values copies, so it is set by hand
  // before the redraw.
  stack_.widgets.apps_list_button_enabled = false;
  refresh();
}

void MoreOptionsDialog::radio_specific_apps_left_down() {
  s_.settings.interact_with_specific_apps = 1;
  s_.settings.interact_all_apps = 0;
  stack_.widgets.apps_list_button_enabled = true;
  refresh();
}

void MoreOptionsDialog::set_special_characters_entry(std::u32string text) {
  stack_.widgets.special_characters_entry = std::move(text);
  refresh();
}

void MoreOptionsDialog::set_font_combobox(std::string text) {
  stack_.widgets.font_combobox = std::move(text);
  refresh();
}

// With "14" textpic_size becomes 14; with "14pt" it keeps its old number and only the spinbox text
// changes.
void MoreOptionsDialog::set_font_size_spinbox(std::string text) {
  // Bound to textpic_size: a number takes effect at once; other text waits for Close to fail.
  if (const std::optional<int> size = parse_decimal_int(text)) s_.settings.textpic_size = *size;
  stack_.widgets.font_size_spinbox = std::move(text);
  refresh();
}

void MoreOptionsDialog::set_resolution_combobox(int index) {
  stack_.widgets.resolution_combobox = index;
  refresh();
}

void MoreOptionsDialog::set_background_combobox(int index) {
  stack_.widgets.background_combobox = index;
  refresh();
}

void MoreOptionsDialog::set_alignment_combobox(int index) {
  stack_.widgets.alignment_combobox = index;
  refresh();
}

}  // namespace mirvane
