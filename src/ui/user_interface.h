#pragma once

#include <filesystem>
#include <vector>

#include "ui/about_dialog.h"
#include "ui/apps_list_dialog.h"
#include "ui/auto_line_break_dialog.h"
#include "ui/dialog_stack.h"
#include "ui/main_menus.h"
#include "ui/more_options_dialog.h"
#include "ui/ui_services.h"

namespace mirvane {

// The user interface's logic: the menus and the five dialogs, one class each, over the dialog
// stack they share. The views only draw; a dialog view forwards the user's actions to this
// class (DialogActions), which hands each to its dialog. UI thread only (see MainMenus for the
// tray's thread).
class UserInterface final : public DialogActions {
 public:
  using Views = UiViews;
  using Services = UiServices;

  UserInterface(const std::filesystem::path& data_dir, Views views, Services services);

  bool is_open(DialogKind kind) const { return dialogs.is_open(kind); }
  const std::vector<DialogKind>& grabs() const { return dialogs.grabs(); }
  const DialogWidgets& widgets() const { return dialogs.widgets; }

  void close_box(DialogKind kind) override;
  void press(DialogButton button) override;
  void set_check(std::string_view check, bool on) override;
  void choose_radio(DialogRadio radio) override;
  void edit(DialogField field, std::string text) override;
  void choose(DialogChoice choice, int index) override;
  void select_row(std::optional<std::size_t> row) override;
  void open_link(const std::string& address) override;

  DialogStack dialogs;
  MoreOptionsDialog more_options;
  AppsListDialog apps_list;
  AutoLineBreakDialog auto_line_break;
  AboutDialog about;
  MainMenus menus;

 private:
  UiServices s_;
};

}  // namespace mirvane
