#include "platform/win32/dialog_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "support/recorded_dialog_actions.h"

namespace mirvane::win32 {
namespace {

using RecordedActions = mirvane::testing::RecordedActions<Win32DialogWindows>;

HWND child_titled(HWND dialog, const wchar_t* text) { return FindWindowExW(dialog, nullptr, nullptr, text); }

TEST(Win32DialogWindows, ControlsForwardTheUsersActionsAndTheGrabDisablesTheOwner) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  widgets.checks[static_cast<std::size_t>(DialogCheck::start_minimized)] = true;
  widgets.font_size_spinbox = "24";
  dialogs.open_dialog(DialogKind::more_options, widgets);
  const HWND more = dialogs.window(DialogKind::more_options);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(SendMessageW(child_titled(more, L"Start the app minimized"), BM_GETCHECK, 0, 0), BST_CHECKED);
  // The view's own refresh reports nothing back.
  EXPECT_TRUE(actions.log.empty());

  SendMessageW(child_titled(more, L"Optimize for Kurdish"), BM_CLICK, 0, 0);
  SendMessageW(child_titled(more, L"Tashkeel support in Copy/Paste"), BM_CLICK, 0, 0);
  // The field beside its label.
  const HWND size = GetWindow(child_titled(more, L"Font size (pt):"), GW_HWNDNEXT);
  SendMessageW(size, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"30"));
  SendMessageW(child_titled(more, L"Reset and save"), BM_CLICK, 0, 0);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"radio 1", "check 0 on", "edit 2 30", "press 1"}));

  // A second dialog takes the grab from the first and gives it back when it closes.
  dialogs.open_dialog(DialogKind::apps_list, widgets);
  const HWND list = dialogs.window(DialogKind::apps_list);
  EXPECT_EQ(GetWindow(list, GW_OWNER), more);
  EXPECT_FALSE(IsWindowEnabled(more));
  EXPECT_TRUE(IsWindowEnabled(list));
  actions.log.clear();
  SendMessageW(child_titled(list, L"Delete"), BM_CLICK, 0, 0);
  SendMessageW(list, WM_COMMAND, IDCANCEL, 0);  // Escape
  EXPECT_EQ(actions.log, (std::vector<std::string>{"row none", "press 4", "close apps_list"}));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_TRUE(IsWindowEnabled(more));
  dialogs.close_dialog(DialogKind::more_options);
  EXPECT_FALSE(IsWindow(more));
}

TEST(Win32DialogWindows, AboutLinksShowTheirAddressesAndOpenThem) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  widgets.about_links = {"https://example.org/", "https://example.org/support", "https://example.org/tutorial/"};
  dialogs.open_dialog(DialogKind::about, widgets);
  const HWND about = dialogs.window(DialogKind::about);
  for (const wchar_t* label : {L"https://example.org/", L"https://example.org/support", L"https://example.org/tutorial/"})
    ASSERT_NE(child_titled(about, label), nullptr);
  SendMessageW(child_titled(about, L"https://example.org/support"), BM_CLICK, 0, 0);
  SendMessageW(about, WM_CLOSE, 0, 0);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"link https://example.org/support", "close about"}));
}

TEST(Win32DialogWindows, AMoveToAMonitorOfAnotherDpiScalesTheWholeDialog) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  dialogs.open_dialog(DialogKind::insert, DialogWidgets{});
  const HWND insert = dialogs.window(DialogKind::insert);
  const HWND ok = child_titled(insert, L"OK");
  const auto size = [](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  const auto font_height = [](HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return std::abs(font.lfHeight);
  };
  const SIZE button = size(ok);
  const LONG text = font_height(ok);
  RECT client{};
  GetClientRect(insert, &client);

  const UINT doubled = window_dpi(insert) * 2;
  RECT suggested{0, 0, 0, 0};
  SendMessageW(insert, WM_DPICHANGED, MAKEWPARAM(doubled, doubled), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_NEAR(size(ok).cx, 2 * button.cx, 1);
  EXPECT_NEAR(size(ok).cy, 2 * button.cy, 1);
  EXPECT_NEAR(font_height(ok), 2 * text, 1);
  RECT scaled{};
  GetClientRect(insert, &scaled);
  // At least twice as large: the frame keeps this monitor's metrics while the dialog sizes its
  // window for the new DPI's frame.
  EXPECT_GE(scaled.right, 2 * client.right - 1);
  EXPECT_GE(scaled.bottom, 2 * client.bottom - 1);
}

}  // namespace
}  // namespace mirvane::win32
