#pragma once

#include <functional>
#include <map>

#include <windows.h>

#include "platform/ui_views.h"

namespace mirvane::win32 {

// The dialogs, for now as plain windows with their titles and a Close button: their widgets
// are not drawn yet. Closing one (its button or its close box) runs the operation the user's
// close runs for that dialog, so the logic's open flags, grabs and topmost rule stay right.
// UI thread only.
class Win32DialogWindows final : public DialogViews {
 public:
  ~Win32DialogWindows() override;

  // The operation that closes a dialog of each kind (set once the logic exists).
  void set_close_handler(std::function<void(DialogKind)> on_close) { on_close_ = std::move(on_close); }

  void open_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void refresh_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void close_dialog(DialogKind kind) override;

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void on_user_closed(HWND window);

  std::function<void(DialogKind)> on_close_;
  std::map<DialogKind, HWND> open_;
};

}  // namespace mirvane::win32
