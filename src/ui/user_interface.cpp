/*
 * Receives what the user does in the dialogs as enum values or check box names and passes each
 * event to the dialog object that handles it. The dialogs share one DialogStack, and the menus
 * hold references to three of them, so a change made through one object shows in the widgets the
 * others use. Apart from the check boxes, the routing keeps no logic of its own.
 */
#include "ui/user_interface.h"

#include <exception>
#include <utility>

#include "base/logging.h"
#include "text/utf.h"
#include "ui/bound_widgets.h"

namespace mirvane {

// The dialogs are given the stack by reference and the menus are given the dialogs, so each must
// outlive the objects that refer to it.
UserInterface::UserInterface(const std::filesystem::path& data_dir, Views views, Services services)
    : dialogs(views.dialogs),
      more_options(dialogs, views, services),
      apps_list(dialogs, services),
      auto_line_break(dialogs, views, services),
      about(data_dir, dialogs, views, services),
      menus(data_dir, views, services, {about, more_options, auto_line_break}),
      s_(services) {}

void UserInterface::close_box(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: more_options.close(); break;
    case DialogKind::apps_list: apps_list.close(); break;
    // The insert window's close box does the same as its Cancel button.
    case DialogKind::insert: apps_list.cancel_insert(); break;
    // Calls close, whereas the dialog's own Close button, handled in press, calls save_and_close.
    case DialogKind::auto_line_break: auto_line_break.close(); break;
    case DialogKind::about: about.close(); break;
  }
}

void UserInterface::press(DialogButton button) {
  switch (button) {
    case DialogButton::more_options_close: more_options.close(); break;
    case DialogButton::reset_and_save: more_options.reset_and_save(); break;
    case DialogButton::apps_list: apps_list.open(); break;
    case DialogButton::new_item: apps_list.open_insert_dialog(); break;
    case DialogButton::delete_item: apps_list.delete_selected_row(); break;
    case DialogButton::apps_list_close: apps_list.close(); break;
    case DialogButton::insert_ok: apps_list.add_inserted_row(); break;
    case DialogButton::insert_cancel: apps_list.cancel_insert(); break;
    case DialogButton::auto_line_break_close: auto_line_break.save_and_close(); break;
  }
}

void UserInterface::set_check(std::string_view check, bool on) {
  // Picked out first because this check reflects the sign-in service and not a field of Settings.
  if (check == kSignInStartCheck) {
    more_options.set_sign_in_start(on);
    return;
  }
  // The Auto line break dialog shows the live flag; More options the other check boxes.
  try {
    // The setting is written before either dialog redraws. A name that no check box has throws,
    // which is logged here and changes nothing.
    if (set_bound_check(s_.settings, check, on))
      auto_line_break.show_setting();
    else
      more_options.refresh();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void UserInterface::choose_radio(DialogRadio radio) {
  switch (radio) {
    case DialogRadio::optimize_for_arabic: more_options.radio_optimize_for_arabic_down(); break;
    case DialogRadio::optimize_for_kurdish: more_options.radio_optimize_for_kurdish_down(); break;
    case DialogRadio::all_apps: more_options.radio_all_apps_left_down(); break;
    case DialogRadio::specific_apps: more_options.radio_specific_apps_left_down(); break;
  }
}

void UserInterface::edit(DialogField field, std::string text) {
  switch (field) {
    // Converted to UTF-32 because the dialog holds this entry as code points; the other fields
    // stay as typed.
    case DialogField::special_characters: more_options.set_special_characters_entry(utf8_to_u32(text)); break;
    case DialogField::font: more_options.set_font_combobox(std::move(text)); break;
    // Passed on as text, since the dialog also keeps input that is not a number.
    case DialogField::font_size: more_options.set_font_size_spinbox(std::move(text)); break;
    case DialogField::insert_entry: apps_list.set_insert_entry(std::move(text)); break;
    case DialogField::line_length: auto_line_break.set_spinbox(std::move(text)); break;
  }
}

// The index is only stored in the widgets here; close turns it into a setting, for instance
// resolution 0 into 96.
void UserInterface::choose(DialogChoice choice, int index) {
  switch (choice) {
    case DialogChoice::resolution: more_options.set_resolution_combobox(index); break;
    case DialogChoice::background: more_options.set_background_combobox(index); break;
    case DialogChoice::alignment: more_options.set_alignment_combobox(index); break;
  }
}

void UserInterface::select_row(std::optional<std::size_t> row) { apps_list.set_selection(row); }

void UserInterface::open_link(const std::string& address) { about.open_web_address(address); }

}  // namespace mirvane
