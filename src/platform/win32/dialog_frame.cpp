/*
 * Keeps a dialog's layout in 96-DPI units and turns it into pixels each time something is placed.
 * The constructor makes an empty hidden window, reads its DPI, then makes the font and sets the
 * outer size. add records each control with its unscaled rectangle, so that change_dpi can run the
 * whole list through place again. dpi_ must be set before scale or set_window_size is used, as
 * both read it.
 */
#include "platform/win32/dialog_frame.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/win32_error.h"

namespace mirvane::win32 {
namespace {

// The message font at `dpi`.
HFONT message_font(UINT dpi) {
  LOGFONTW font{};
  // A null result is usable: WM_SETFONT with no font makes a control draw in the system font.
  return message_font_for_dpi(font, dpi) ? CreateFontIndirectW(&font) : nullptr;
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

}  // namespace

DialogFrame::DialogFrame(HWND owner, const std::wstring& title, SIZE client96, DLGPROC proc, void* param)
    : client96_(client96) {
  static const bool controls_ready = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)controls_ready;
  // An empty template: the controls are created in pixels once the window's DPI is known.
  alignas(4) WORD dialog_template[16]{};
  auto* header = reinterpret_cast<DLGTEMPLATE*>(dialog_template);
  header->style = kDialogStyle;
  header->dwExtendedStyle = WS_EX_DLGMODALFRAME;
  window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), header, owner, proc, reinterpret_cast<LPARAM>(param));
  if (!window_) throw_last_error("CreateDialogIndirectParamW");
  SetWindowTextW(window_, title.c_str());
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (icon) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  dpi_ = window_dpi(window_);
  font_ = message_font(dpi_);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The empty template gave no size; the position is ignored here, as move is false.
  set_window_size(0, 0, false);
}

DialogFrame::~DialogFrame() {
  // The window goes first, as its controls still hold the font, which they do not own.
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

HWND DialogFrame::add(int id, const wchar_t* window_class, const std::wstring& text, DWORD style, RECT rect96,
                      int page, DWORD ex_style) {
  // page_ starts at 0, so controls of later pages are created hidden even before show_page is
  // called.
  const bool visible = page < 0 || page == page_;
  HWND control = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | (visible ? WS_VISIBLE : 0) | style,
                                 0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (!control) throw_last_error("CreateWindowExW");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  controls_.push_back({control, rect96, page});
  place(controls_.back());
  return control;
}

void DialogFrame::place(const Control& c) const {
  // rect96 holds x, y, width and height.
  MoveWindow(c.window, scale(c.rect96.left), scale(c.rect96.top), scale(c.rect96.right), scale(c.rect96.bottom), TRUE);
  // An up-down control follows its buddy, which has just moved.
  wchar_t name[32] = {};
  GetClassNameW(c.window, name, 32);
  if (lstrcmpiW(name, UPDOWN_CLASSW) == 0) {
    const HWND buddy = reinterpret_cast<HWND>(SendMessageW(c.window, UDM_GETBUDDY, 0, 0));
    if (buddy) SendMessageW(c.window, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  }
}

int DialogFrame::text_height(const std::wstring& text, int width96) const {
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_);
  RECT r{0, 0, scale(width96), 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  // Back to 96-DPI units with 2 to spare for rounding: at 144 DPI, 50 pixels give 33 + 2 = 35,
  // which scale turns into 53.
  return MulDiv(r.bottom - r.top, 96, static_cast<int>(dpi_)) + 2;
}

void DialogFrame::set_client_height(int height96) {
  client96_.cy = height96;
  set_window_size(0, 0, false);
}

void DialogFrame::show_page(int page) {
  page_ = page;
  for (const Control& c : controls_)
    if (c.page >= 0) ShowWindow(c.window, c.page == page ? SW_SHOWNA : SW_HIDE);
}

void DialogFrame::set_window_size(int x, int y, bool move) {
  RECT rect{0, 0, scale(client96_.cx), scale(client96_.cy)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  // The rectangle grows outwards from the client area, so left and top can turn negative and the
  // size is taken as a difference.
  adjust_window_rect_for_dpi(rect, style, false, ex_style, dpi_);
  SetWindowPos(window_, nullptr, x, y, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE | (move ? 0 : SWP_NOMOVE));
}

void DialogFrame::show_centred(HWND owner) {
  RECT own{};
  // A hidden or minimised owner has no useful rectangle, so the window is then centred in the work
  // area instead.
  const bool has_owner = owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &own);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(has_owner ? owner : window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  if (!has_owner) own = area;
  RECT mine{};
  GetWindowRect(window_, &mine);
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  int x = (own.left + own.right - width) / 2, y = (own.top + own.bottom - height) / 2;
  // The lower bound is applied last: a window larger than the work area keeps its left and top
  // edges visible and runs over on the right and bottom.
  x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - width));
  y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - height));
  SetWindowPos(window_, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
  // The window may now be on a monitor of another DPI.
  if (window_dpi(window_) != dpi_) change_dpi(window_dpi(window_), nullptr);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE))
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void DialogFrame::change_dpi(UINT dpi, const RECT* suggested) {
  if (!dpi || dpi == dpi_) return;
  dpi_ = dpi;
  HFONT old = font_;
  font_ = message_font(dpi_);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Same order as add: a field added before its arrows has already moved when place attaches the
  // arrows to it again.
  for (const Control& c : controls_) {
    SendMessageW(c.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    place(c);
  }
  // Deleted only now that no control uses it any more.
  if (old) DeleteObject(old);
  // Only the corner of the suggested rectangle is used; the size follows from client96_, as it
  // does at creation.
  if (suggested)
    set_window_size(suggested->left, suggested->top, true);
  else
    set_window_size(0, 0, false);
  InvalidateRect(window_, nullptr, TRUE);
}

}  // namespace mirvane::win32
