#include "platform/win32/about_view.h"

#include "platform/win32/win32_image.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

enum : int { kLogo = 1501, kVersion, kHomeLink, kSupportLink = 1505, kTutorialLink = 1507 };

constexpr DWORD kLink = BS_OWNERDRAW | kTabStop;

// The texts and links follow one another down the dialog, each text as high as it wraps.
constexpr Control kControls[] = {
    {.id = kLogo, .text = L"", .style = SS_OWNERDRAW, .at = {136, 10, 128, 128}},
    {.id = kVersion, .style = kCentredText, .at = {10, 142, 380, kFitsText}},
    {.id = kHomeLink, .window_class = L"BUTTON", .style = kLink, .at = {10, 0, 380, 22}, .below = true},
    {.text = L"\nContact our support team at:", .style = kCentredText, .at = {10, 0, 380, kFitsText}, .below = true},
    {.id = kSupportLink, .window_class = L"BUTTON", .style = kLink, .at = {10, 0, 380, 22}, .below = true},
    {.text = L"To learn how to use the app please visit our official tutorial:", .style = kCentredText,
     .at = {10, 0, 380, kFitsText}, .below = true},
    {.id = kTutorialLink, .window_class = L"BUTTON", .style = kLink, .at = {10, 0, 380, 22}, .below = true},
};
constexpr int kLinkIds[] = {kHomeLink, kSupportLink, kTutorialLink};
constexpr int kBottomMargin = 15;

bool is_link(int id) { return id >= kHomeLink && id <= kTutorialLink; }

}  // namespace

AboutView::AboutView() : DialogView(DialogKind::about, {L"About", {400, 360}, 0, kControls}) {}

AboutView::~AboutView() { destroy(); }

void AboutView::build(const DialogWidgets& widgets) {
  logo_ = load_premultiplied_bitmap(widgets.about_logo);
  links_.clear();
  for (std::size_t i = 0; i < std::size(kLinkIds); ++i)
    links_.push_back(i < widgets.about_links.size() ? widgets.about_links[i] : std::string());
  DialogView::build(widgets);
  frame().set_client_height(bottom() + kBottomMargin);
}

std::wstring AboutView::text_for(const Control& control, const DialogWidgets& widgets) const {
  if (control.id == kVersion) return to_wide(widgets.about_version_label);
  for (std::size_t i = 0; i < std::size(kLinkIds); ++i)
    if (control.id == kLinkIds[i]) return to_wide(links_[i]);
  return DialogView::text_for(control, widgets);
}

void AboutView::command(int id, int code, HWND) {
  if (code != BN_CLICKED) return;
  for (std::size_t i = 0; i < std::size(kLinkIds); ++i)
    if (id == kLinkIds[i]) return actions().open_link(links_[i]);
}

// Enter opens the focused link.
int AboutView::enter_target() const { return GetDlgCtrlID(GetFocus()); }

void AboutView::draw_item(const DRAWITEMSTRUCT& item) {
  if (item.CtlID == kLogo) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const RECT& r = item.rcItem;
    const int width = r.right - r.left, height = r.bottom - r.top;
    BITMAP bm{};
    if (logo_drawn_ && GetObjectW(logo_drawn_, sizeof bm, &bm) && (bm.bmWidth != width || bm.bmHeight != height)) {
      DeleteObject(logo_drawn_);
      logo_drawn_ = nullptr;
    }
    if (!logo_drawn_) logo_drawn_ = resample_premultiplied(logo_, width, height);
    if (logo_drawn_) {
      HDC source = CreateCompatibleDC(item.hDC);
      HGDIOBJ old = SelectObject(source, logo_drawn_);
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      GdiAlphaBlend(item.hDC, r.left, r.top, width, height, source, 0, 0, width, height, blend);
      SelectObject(source, old);
      DeleteDC(source);
    }
    return;
  }
  // A link: its address in blue, with the focus rectangle when the keyboard is on it.
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  const std::wstring text = text_of(item.hwndItem);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, RGB(0, 0, 238));
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = r;
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &focus, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int width = focus.right - focus.left, height = focus.bottom - focus.top;
    focus.left = r.left + (r.right - r.left - width) / 2 - 2;
    focus.right = focus.left + width + 4;
    focus.top = r.top + (r.bottom - r.top - height) / 2;
    focus.bottom = focus.top + height;
    DrawFocusRect(item.hDC, &focus);
  }
}

bool AboutView::set_cursor(HWND control) {
  if (!is_link(GetDlgCtrlID(control))) return false;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  return true;
}

void AboutView::closed() {
  for (HBITMAP* b : {&logo_, &logo_drawn_}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
}

}  // namespace mirvane::win32
