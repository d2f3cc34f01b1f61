#pragma once

#include "platform/win32/dialog_view.h"

namespace mirvane::win32 {

// More options: a notebook of four pages (Language, Behavior, Startup, ZezaViRid), each a
// column of framed groups, above the Close and Reset and save buttons. Ctrl+Tab steps
// through the pages.
class MoreOptionsView final : public DialogView {
 public:
  MoreOptionsView();
  bool translate_key(MSG& msg) override;

 private:
  void build(const DialogWidgets& widgets) override;
  void show(const DialogWidgets& widgets) override;
  void focus_first() override;
  void notify(const NMHDR& header) override;
  void dpi_changed() override;
};

}  // namespace mirvane::win32
