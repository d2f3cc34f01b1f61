/*
 * Edits the list of applications in the shared dialog widgets and writes it out only on closing.
 * Opening loads the rows; adding, deleting and selecting work on the widgets and redraw the
 * window. The Insert dialog opens only over an open Apps List and hands back its entry by
 * appending it.
 */
#include "ui/apps_list_dialog.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/logging.h"
#include "ui/save_failure_notice.h"

namespace mirvane {

void AppsListDialog::open() {
  if (!stack_.is_open(DialogKind::more_options) || !stack_.widgets.apps_list_button_enabled) return;
  if (!stack_.begin_open(DialogKind::apps_list)) return;
  DialogWidgets& w = stack_.widgets;
  w.apps_list_rows.clear();
  w.apps_list_selection.reset();
  try {
    w.apps_list_rows = s_.list_files.read_apps_list_rows();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  stack_.show(DialogKind::apps_list);
}

void AppsListDialog::open_insert_dialog() {
  if (!stack_.is_open(DialogKind::apps_list)) return;
  // Closing first clears the open flag, so begin_open() sets it afresh; with none open, the close
  // does nothing.
  stack_.close(DialogKind::insert);
  stack_.begin_open(DialogKind::insert);
  stack_.widgets.insert_entry.clear();
  stack_.show(DialogKind::insert);
}

void AppsListDialog::add_inserted_row() {
  if (!stack_.is_open(DialogKind::insert)) return;
  stack_.widgets.apps_list_rows.push_back(stack_.widgets.insert_entry);
  cancel_insert();
  stack_.refresh(DialogKind::apps_list);
}

void AppsListDialog::cancel_insert() { stack_.close(DialogKind::insert); }

void AppsListDialog::delete_selected_row() {
  DialogWidgets& w = stack_.widgets;
  try {
    const std::optional<std::size_t> row = w.apps_list_selection;
    // set_selection() stores any index, so the range is checked here, before the erase.
    if (!row || *row >= w.apps_list_rows.size()) throw std::out_of_range("No application is selected");
    w.apps_list_rows.erase(w.apps_list_rows.begin() + static_cast<std::ptrdiff_t>(*row));
    // After the erase the index would name the next row: with rows 0 to 2 and row 1 deleted, old
    // row 2 sits at 1.
    w.apps_list_selection.reset();
    stack_.refresh(DialogKind::apps_list);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void AppsListDialog::close() {
  if (!stack_.is_open(DialogKind::apps_list)) return;
  tell_unsaved(s_.message_boxes, s_.list_files.save_apps_list(stack_.widgets.apps_list_rows));
  try {
    // The Insert dialog goes first, since it lies above; an entry not yet confirmed is dropped.
    cancel_insert();
    stack_.close(DialogKind::apps_list);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void AppsListDialog::set_selection(std::optional<std::size_t> row) {
  stack_.widgets.apps_list_selection = row;
  stack_.refresh(DialogKind::apps_list);
}

void AppsListDialog::set_insert_entry(std::string text) {
  stack_.widgets.insert_entry = std::move(text);
  stack_.refresh(DialogKind::insert);
}

}  // namespace mirvane
