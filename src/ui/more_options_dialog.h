#pragma once

#include <string>

#include "ui/dialog_stack.h"
#include "ui/ui_services.h"

namespace mirvane {

// The More options dialog: its opening, its close routine (which applies and saves everything
// in one pass), "Reset and save", the radio pairs and the widgets it reads at Close.
// UI thread only.
class MoreOptionsDialog {
 public:
  MoreOptionsDialog(DialogStack& stack, UiViews views, UiServices services) : stack_(stack), views_(views), s_(services) {}

  void open();
  // "Close", the dialog's own close button and the first step of "Reset and save".
  void close();
  void reset_and_save();

  void radio_optimize_for_arabic_down();
  void radio_optimize_for_kurdish_down();
  void radio_all_apps_left_down();
  void radio_specific_apps_left_down();

  // The user's edits of the widgets read at Close, and of the font-size spinbox (bound to
  // textpic_size: a number typed takes effect at once, any text is kept as typed).
  void set_special_characters_entry(std::u32string text);
  void set_font_combobox(std::string text);
  void set_font_size_spinbox(std::string text);
  void set_resolution_combobox(int index);
  void set_background_combobox(int index);
  void set_alignment_combobox(int index);

  // The Startup page's start at sign-in (where the platform offers it): changed at once, and
  // on failure said in an error box, the check showing what holds.
  void set_sign_in_start(bool on);

  bool is_open() const { return stack_.is_open(DialogKind::more_options); }
  // Draws the widgets again after a bound setting changed.
  void refresh();

 private:
  void fill_special_characters_entry();
  void show_sign_in_start();

  DialogStack& stack_;
  UiViews views_;
  UiServices s_;
};

}  // namespace mirvane
