#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/ui_views.h"
#include "platform/win32/dialog_view.h"
#include "platform/win32/main_window.h"

namespace mirvane::win32 {

// The five dialogs with the system's controls, one view each (MoreOptionsView, AppsListView,
// InsertView, AutoLineBreakView, AboutView). A dialog draws what DialogWidgets says and
// forwards every user action to DialogActions; its close box and Escape run the dialog's close
// routine there, so the logic's open flags, grabs and topmost rule stay right.
//
// Modal as the logic's grab says: the newest open dialog holds the grab, and the main window
// and every other dialog are disabled until it closes. UI thread only.
class Win32DialogWindows final : public DialogViews {
 public:
  // The dialogs' owner when no other dialog owns them, disabled while one holds the grab; none
  // for dialogs on their own.
  explicit Win32DialogWindows(const Win32MainWindow* main_window = nullptr);
  ~Win32DialogWindows() override;

  // The logic that receives the user's actions (set once the logic exists).
  void set_actions(DialogActions& actions);

  void open_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void refresh_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void close_dialog(DialogKind kind) override;

  // The open dialog's window of a kind, or nullptr.
  HWND window(DialogKind kind) const;

 private:
  DialogView& view(DialogKind kind) const;
  void update_grab();
  HWND owner_of(DialogKind kind) const;

  const Win32MainWindow* main_window_;
  // By DialogKind.
  std::array<std::unique_ptr<DialogView>, 5> views_;
  // The open dialogs in the order they opened; the last holds the grab.
  std::vector<DialogKind> order_;
};

// The event loop's hook for the dialogs' keyboard navigation (Tab, arrows, Enter, Escape,
// Ctrl+Tab between tabs): true when `msg` was a dialog's and has been handled.
bool dialog_message(MSG& msg);

}  // namespace mirvane::win32
