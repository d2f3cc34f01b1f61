#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ui/dialog_stack.h"
#include "ui/ui_services.h"

namespace mirvane {

// The Apps List window, opened from the More options dialog, and its Insert dialog: the rows
// being edited live in the widgets until Close saves them. UI thread only.
class AppsListDialog {
 public:
  AppsListDialog(DialogStack& stack, UiServices services) : stack_(stack), s_(services) {}

  // The "Apps List" button: does nothing unless the More options dialog shows it enabled.
  void open();
  // "Close" and the window's own close button: saves the rows, then closes.
  void close();

  // "New": a new Insert dialog (one still open is replaced).
  void open_insert_dialog();
  // "OK": appends the entry exactly as typed.
  void add_inserted_row();
  // "Cancel" and the Insert dialog's own close button: adds nothing.
  void cancel_insert();
  // "Delete": removes the selected row; without a selection it logs and changes nothing.
  void delete_selected_row();

  void set_selection(std::optional<std::size_t> row);
  void set_insert_entry(std::string text);

 private:
  DialogStack& stack_;
  UiServices s_;
};

}  // namespace mirvane
