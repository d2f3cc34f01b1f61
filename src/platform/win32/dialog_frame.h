#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/dpi.h"

namespace mirvane::win32 {

// One dialog window with its controls, laid out in 96-DPI pixels and scaled to the window's
// DPI: created with the system's message font, moved and re-fonted whole when the DPI changes.
// A control may belong to one page of a tab control; only the shown page's controls are
// visible. UI thread only.
class DialogFrame {
 public:
  // Creates the hidden dialog window (a real dialog, so that the dialog manager runs its keys)
  // owned by `owner`, with `proc` as its dialog procedure and `param` in GWLP_USERDATA.
  DialogFrame(HWND owner, const std::wstring& title, SIZE client96, DLGPROC proc, void* param);
  ~DialogFrame();
  DialogFrame(const DialogFrame&) = delete;
  DialogFrame& operator=(const DialogFrame&) = delete;

  HWND window() const { return window_; }
  UINT dpi() const { return dpi_; }
  int scale(int value96) const { return MulDiv(value96, static_cast<int>(dpi_), 96); }

  // Adds a child control at `rect96` (x, y, width, height); `page` -1 shows it on every page.
  HWND add(int id, const wchar_t* window_class, const std::wstring& text, DWORD style, RECT rect96, int page = -1,
           DWORD ex_style = 0);
  // The height in 96-DPI pixels that `text` takes in the dialog's font, wrapped at `width96`.
  int text_height(const std::wstring& text, int width96) const;
  // Makes the client area `height96` high (for a dialog whose height follows its texts).
  void set_client_height(int height96);
  // Shows the controls of `page` and hides those of the other pages.
  void show_page(int page);
  int page() const { return page_; }

  // Centres the window over `owner` (on the owner's monitor, inside its work area), shows it
  // and puts the focus on its first control.
  void show_centred(HWND owner);
  // WM_DPICHANGED: the new font and sizes; `suggested` is the system's new window rectangle.
  void change_dpi(UINT dpi, const RECT* suggested);

 private:
  struct Control {
    HWND window;
    RECT rect96;
    int page;
  };
  void place(const Control& control) const;
  void set_window_size(int x, int y, bool move);

  HWND window_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  SIZE client96_;
  int page_ = 0;
  std::vector<Control> controls_;
};

}  // namespace mirvane::win32
