#pragma once

#include "platform/win32/dialog_view.h"

namespace mirvane::win32 {

// Apps List: the list of the target programs beside its New, Delete and Close buttons.
class AppsListView final : public DialogView {
 public:
  AppsListView();

 private:
  void show(const DialogWidgets& widgets) override;
  void command(int id, int code, HWND control) override;
};

}  // namespace mirvane::win32
