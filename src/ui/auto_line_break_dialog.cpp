/*
 * Keeps the live line length, the spinbox text in the stack's widgets and the tray's tick in step.
 * Opening copies the setting into the widget, an edit writes it back at once, and closing first
 * parses the text. Saving ends in that same close step.
 */
#include "ui/auto_line_break_dialog.h"

#include <exception>
#include <utility>

#include "base/logging.h"
#include "ui/bound_widgets.h"
#include "ui/decimal_number.h"

namespace mirvane {

void AutoLineBreakDialog::open_if_on() {
  if (!is_open() && s_.settings.auto_line_break.load()) {
    stack_.begin_open(DialogKind::auto_line_break);
    views_.main_window.set_topmost(false);
    const LineLength length = *s_.settings.auto_line_break_spinbox_value.get();
    // A length held as text is shown unchanged; a number such as 80 becomes "80".
    stack_.widgets.auto_line_break_spinbox = length.is_text ? length.text : std::to_string(length.number);
    show_bound_values(s_.settings, stack_.widgets);
    stack_.show(DialogKind::auto_line_break);
    return;
  }
  s_.tray.auto_line_break_copy_paste_state = false;
  views_.tray_icon.update_menu();
  show_setting();
}

void AutoLineBreakDialog::show_setting() {
  if (!is_open()) return;
  show_bound_values(s_.settings, stack_.widgets);
  stack_.refresh(DialogKind::auto_line_break);
}

void AutoLineBreakDialog::set_spinbox(std::string text) {
  // Bound to the live line length: the conversion uses what the spinbox holds from now on.
  s_.settings.auto_line_break_spinbox_value.set(line_length_from_text(text));
  // Moved only after the setting is derived from it, as the move leaves `text` unspecified.
  stack_.widgets.auto_line_break_spinbox = std::move(text);
  stack_.refresh(DialogKind::auto_line_break);
}

void AutoLineBreakDialog::save_and_close() {
  if (!is_open()) return;
  s_.configuration.save_line_length(stack_.widgets.auto_line_break_spinbox);
  s_.tray.auto_line_break_copy_paste_state = s_.settings.auto_line_break.load();
  views_.tray_icon.update_menu();
  close();
}

void AutoLineBreakDialog::close() {
  if (!is_open()) return;
  try {
    // Parsed before anything changes: if this throws, the dialog stays open, the main window's
    // topmost state is untouched and the clipboard is not refreshed.
    const int length = whole_number(stack_.widgets.auto_line_break_spinbox, "Line length");
    log_debug("Line length: " + std::to_string(length));
    stack_.close(DialogKind::auto_line_break);
    views_.main_window.set_topmost(s_.settings.always_on_top.load());
    s_.clipboard.refresh_clipboard_for_auto_line_break();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not close Auto line break: ") + e.what());
  }
}

}  // namespace mirvane
