/*
 * Calls the views first, then updates the grab order to match, so a view call that throws leaves
 * that order as it was.
 */
#include "ui/dialog_stack.h"

#include <algorithm>

namespace mirvane {

void DialogStack::show(DialogKind kind) {
  views_.open_dialog(kind, widgets);
  // Removing it first keeps one entry per dialog when it is shown again.
  grabs_.erase(std::remove(grabs_.begin(), grabs_.end(), kind), grabs_.end());
  grabs_.push_back(kind);
}

bool DialogStack::close(DialogKind kind) {
  if (!is_open(kind)) return false;
  views_.close_dialog(kind);
  grabs_.erase(std::remove(grabs_.begin(), grabs_.end(), kind), grabs_.end());
  flag(kind) = false;
  return true;
}

void DialogStack::refresh(DialogKind kind) {
  if (is_open(kind)) views_.refresh_dialog(kind, widgets);
}

}  // namespace mirvane
