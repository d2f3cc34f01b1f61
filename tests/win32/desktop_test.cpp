// The window in front as the watchdog reads it, on windows of this test.
#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace mirvane::win32 {
namespace {

TEST(DesktopTest, AWindowOfAnUnelevatedProgramTakesOurKeysAndItsThreadReadsThem) {
  const HWND window = CreateWindowExW(0, L"STATIC", L"desktop test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Win32Desktop desktop;
  const auto handle = reinterpret_cast<Desktop::WindowHandle>(window);
  EXPECT_FALSE(desktop.refuses_synthesized_input(handle));
  EXPECT_FALSE(desktop.refuses_synthesized_input(0));
  EXPECT_EQ(desktop.window_thread(handle), GetCurrentThreadId());
  EXPECT_EQ(desktop.window_thread(0), 0u);
  DestroyWindow(window);
}

}  // namespace
}  // namespace mirvane::win32
