// The window in front as the watchdog reads it, on windows of this test.
#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_TRUE(desktop.belongs_to_this_process(handle));
  EXPECT_FALSE(desktop.belongs_to_this_process(0));
  EXPECT_FALSE(desktop.belongs_to_this_process(reinterpret_cast<Desktop::WindowHandle>(GetDesktopWindow())))
      << "the desktop window is the window manager's";
  DestroyWindow(window);
}

// One character for each letter key. Wine answers with the X keymap's letters whatever the
// layout (Latin on Xvfb), which the classification allows for.
TEST(DesktopTest, LayoutLettersGiveOneCharacterPerLetterKey) {
  Win32Desktop desktop;
  const auto layout = reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0));
  const std::u32string letters = desktop.layout_letters(layout);
  EXPECT_EQ(letters.size(), 26u);
  EXPECT_EQ(desktop.layout_letters(layout), letters);
}

}  // namespace
}  // namespace mirvane::win32
