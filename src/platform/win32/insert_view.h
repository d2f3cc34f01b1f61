#pragma once

#include "platform/win32/dialog_view.h"

namespace mirvane::win32 {

// Insert dialog: the entry of a new Apps List item, with OK and Cancel.
class InsertView final : public DialogView {
 public:
  InsertView();
};

}  // namespace mirvane::win32
