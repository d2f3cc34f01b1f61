#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui_views.h"

namespace mirvane::testing {

// A dialog view's actions as lines of text; its close routines close the view, as the
// logic's do.
template <typename Dialogs>
struct RecordedActions final : DialogActions {
  explicit RecordedActions(Dialogs& dialogs) : dialogs(dialogs) {}
  void close_box(DialogKind kind) override {
    log.push_back(std::string("close ") + dialog_name(kind));
    dialogs.close_dialog(kind);
  }
  void press(DialogButton button) override { log.push_back("press " + std::to_string(static_cast<int>(button))); }
  void set_check(std::string_view check, bool on) override {
    log.push_back("check " + std::string(check) + (on ? " on" : " off"));
  }
  void choose_radio(DialogRadio radio) override { log.push_back("radio " + std::to_string(static_cast<int>(radio))); }
  void edit(DialogField field, std::string text) override {
    log.push_back("edit " + std::to_string(static_cast<int>(field)) + " " + text);
  }
  void choose(DialogChoice choice, int index) override {
    log.push_back("choose " + std::to_string(static_cast<int>(choice)) + " " + std::to_string(index));
  }
  void select_row(std::optional<std::size_t> row) override {
    log.push_back("row " + (row ? std::to_string(*row) : std::string("none")));
  }
  void open_link(const std::string& address) override { log.push_back("link " + address); }

  Dialogs& dialogs;
  std::vector<std::string> log;
};

}  // namespace mirvane::testing
