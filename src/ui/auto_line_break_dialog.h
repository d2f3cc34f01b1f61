#pragma once

#include <string>

#include "ui/dialog_stack.h"
#include "ui/ui_services.h"

namespace mirvane {

// The Auto line break dialog: the line length of the clipboard conversion, bound live to the
// spinbox; only its "Close" button saves it. UI thread only.
class AutoLineBreakDialog {
 public:
  AutoLineBreakDialog(DialogStack& stack, UiViews views, UiServices services)
      : stack_(stack), views_(views), s_(services) {}

  // Run after auto line break was switched: opens the dialog when the option is on and the
  // dialog is closed; otherwise clears the tray's tick.
  void open_if_on();
  // "Close": saves the spinbox's text, sets the tray's tick, then closes.
  void save_and_close();
  // The dialog's own close button: closes without saving (the length stays in force).
  void close();

  void set_spinbox(std::string text);
  // Draws the bound check button again after auto line break changed elsewhere.
  void show_setting();

  bool is_open() const { return stack_.is_open(DialogKind::auto_line_break); }

 private:
  DialogStack& stack_;
  UiViews views_;
  UiServices s_;
};

}  // namespace mirvane
