#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui_views.h"

typedef struct _GtkWidget GtkWidget;

namespace mirvane::gtk {

// The five dialogs with GTK 3 widgets. A dialog draws what DialogWidgets says and forwards
// every user action to DialogActions; its close box and Escape run the dialog's close routine
// there, Enter its default button (in About, the focused link), so the logic's open flags,
// grabs and topmost rule stay right.
//
// Modal as the logic's grab says: the newest open dialog is the modal one, so the main window
// and every other dialog take no input until it closes. Each dialog stays above its owner
// (the main window; Apps List over More options, Insert over Apps List). UI thread only.
class GtkDialogWindows final : public DialogViews {
 public:
  // `main_window` gives the main window's GtkWindow (nullptr when there is none).
  explicit GtkDialogWindows(std::function<GtkWidget*()> main_window = {});
  ~GtkDialogWindows() override;
  GtkDialogWindows(const GtkDialogWindows&) = delete;
  GtkDialogWindows& operator=(const GtkDialogWindows&) = delete;

  // The logic that receives the user's actions (set once the logic exists).
  void set_actions(DialogActions& actions) { actions_ = &actions; }

  void open_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void refresh_dialog(DialogKind kind, const DialogWidgets& widgets) override;
  void close_dialog(DialogKind kind) override;

  // The open dialog's window of a kind, or nullptr.
  GtkWidget* window(DialogKind kind) const;

  struct Open;

 private:
  void build(Open& dialog, const DialogWidgets& widgets);
  void show(Open& dialog, const DialogWidgets& widgets);
  void update_grab();
  GtkWidget* owner_of(DialogKind kind) const;

  std::function<GtkWidget*()> main_window_;
  DialogActions* actions_ = nullptr;
  std::map<DialogKind, std::unique_ptr<Open>> open_;
  std::vector<DialogKind> order_;  // in the order they opened; the last holds the grab
};

}  // namespace mirvane::gtk
