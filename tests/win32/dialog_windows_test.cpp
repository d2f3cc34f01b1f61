#include "platform/win32/dialog_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::win32 {
namespace {

HWND find_titled(const wchar_t* title) { return FindWindowW(L"MirvaneDialog", title); }

TEST(Win32DialogWindows, TheUsersCloseRunsTheDialogsClosingOperation) {
  Win32DialogWindows dialogs;
  std::vector<DialogKind> closed;
  // As the logic does: its closing operation closes the view.
  dialogs.set_close_handler([&](DialogKind kind) {
    closed.push_back(kind);
    dialogs.close_dialog(kind);
  });
  const DialogWidgets widgets;
  dialogs.open_dialog(DialogKind::about, widgets);
  dialogs.open_dialog(DialogKind::auto_line_break, widgets);
  const HWND about = find_titled(L"About");
  const HWND line_break = find_titled(L"Auto line break in Copy/Paste");
  ASSERT_NE(about, nullptr);
  ASSERT_NE(line_break, nullptr);

  SendMessageW(about, WM_CLOSE, 0, 0);  // the close box
  SendMessageW(line_break, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);  // its Close button
  EXPECT_EQ(closed, (std::vector<DialogKind>{DialogKind::about, DialogKind::auto_line_break}));
  EXPECT_FALSE(IsWindow(about));
  EXPECT_FALSE(IsWindow(line_break));
  // Closed by the logic alone (a reset, an OK): no closing operation runs again.
  dialogs.open_dialog(DialogKind::more_options, widgets);
  dialogs.close_dialog(DialogKind::more_options);
  EXPECT_EQ(find_titled(L"More options"), nullptr);
  EXPECT_EQ(closed.size(), 2u);
}

}  // namespace
}  // namespace mirvane::win32
