#include "platform/win32/apps_list_view.h"

#include <optional>

#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

enum : int { kList = 1201, kNew, kDelete, kClose };

constexpr Control kControls[] = {
    {.id = kList, .window_class = L"LISTBOX",
     .style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | WS_VSCROLL | kTabStop,
     .at = {10, 10, 160, 180}, .ex_style = WS_EX_CLIENTEDGE},
    {.id = kNew, .window_class = L"BUTTON", .text = L"New", .style = kPushButton, .at = {180, 10, 70, 26},
     .binding = DialogButton::new_item},
    {.id = kDelete, .window_class = L"BUTTON", .text = L"Delete", .style = kPushButton, .at = {180, 46, 70, 26},
     .binding = DialogButton::delete_item},
    {.id = kClose, .window_class = L"BUTTON", .text = L"Close", .style = kDefaultButton, .at = {180, 82, 70, 26},
     .binding = DialogButton::apps_list_close},
};

std::optional<std::size_t> selected_row(HWND list) {
  const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return row == LB_ERR ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

}  // namespace

AppsListView::AppsListView() : DialogView(DialogKind::apps_list, {L"Apps List", {260, 200}, kClose, kControls}) {}

void AppsListView::show(const DialogWidgets& w) {
  const HWND list = item(kList);
  const auto rows = static_cast<std::size_t>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  bool same = rows == w.apps_list_rows.size();
  for (std::size_t i = 0; same && i < rows; ++i) {
    std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    row.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
    same = row == to_wide(w.apps_list_rows[i]);
  }
  if (!same) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : w.apps_list_rows)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(row).c_str()));
    SendMessageW(list, LB_SETTOPINDEX, w.apps_list_rows.empty() ? 0 : w.apps_list_rows.size() - 1, 0);
  }
  SendMessageW(list, LB_SETCURSEL, w.apps_list_selection ? static_cast<WPARAM>(*w.apps_list_selection) : -1, 0);
}

void AppsListView::command(int id, int code, HWND control) {
  if (id == kList) {
    if (code == LBN_SELCHANGE) actions().select_row(selected_row(control));
    return;
  }
  // A selection made without a notification (LB_SETCURSEL) counts as well.
  if (id == kDelete && code == BN_CLICKED) actions().select_row(selected_row(item(kList)));
  DialogView::command(id, code, control);
}

}  // namespace mirvane::win32
