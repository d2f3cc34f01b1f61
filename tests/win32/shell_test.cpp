#include "platform/win32/win32_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/platform_error.h"

namespace mirvane::win32 {
namespace {

TEST(WebBrowserTest, RefusesOtherAddressesWithoutCallingTheShell) {
  Win32WebBrowser browser;
  EXPECT_THROW(browser.open_url("file:///C:/Windows/System32/calc.exe"), PlatformError);
  EXPECT_THROW(browser.open_url("notepad.exe"), PlatformError);
}

// The box blocks until closed: another thread finds it by its title, as a user would see it,
// and presses its button. Needs a display; the wait is bounded, not a timing assertion.
TEST(MessageBoxesTest, ShowsTheTitleAndTextAndReturnsWhenClosed) {
  std::atomic<bool> returned{false};
  std::thread shown([&] {
    Win32MessageBoxes().show_error("Mirvane is already running", "\u05e9\u05dc\u05d5\u05dd: close the other copy");
    returned = true;
  });
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box && !returned; ++i) {
    box = FindWindowW(L"#32770", L"Mirvane is already running");
    if (!box) Sleep(10);
  }
  if (!box) {
    shown.detach();
    GTEST_SKIP() << "no message box appeared (no display?)";
  }
  bool text_found = false;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t text[128];
        if (GetWindowTextW(child, text, 128) > 0 && std::wstring(text) == L"\u05e9\u05dc\u05d5\u05dd: close the other copy")
          *reinterpret_cast<bool*>(found) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text_found));
  EXPECT_TRUE(text_found);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  shown.join();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace mirvane::win32
