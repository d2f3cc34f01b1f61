#pragma once

#include "platform/win32/dialog_view.h"

namespace mirvane::win32 {

// Auto line break in Copy/Paste: its check box, the line length with arrows and a wrapped
// note; the dialog's height follows the note.
class AutoLineBreakView final : public DialogView {
 public:
  AutoLineBreakView();

 private:
  void build(const DialogWidgets& widgets) override;
};

}  // namespace mirvane::win32
