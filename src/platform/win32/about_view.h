#pragma once

#include <string>
#include <vector>

#include "platform/win32/dialog_view.h"

namespace mirvane::win32 {

// About: the logo scaled to the dialog's DPI, the name and version, and the home, support
// and tutorial links (Enter opens the focused one); the height follows the texts.
class AboutView final : public DialogView {
 public:
  AboutView();
  ~AboutView() override;

 private:
  void build(const DialogWidgets& widgets) override;
  void command(int id, int code, HWND control) override;
  std::wstring text_for(const Control& control, const DialogWidgets& widgets) const override;
  int enter_target() const override;
  void draw_item(const DRAWITEMSTRUCT& item) override;
  bool set_cursor(HWND control) override;
  void closed() override;

  HBITMAP logo_ = nullptr, logo_drawn_ = nullptr;  // as decoded, and at the size last drawn
  std::vector<std::string> links_;  // the addresses of the home, support and tutorial links
};

}  // namespace mirvane::win32
