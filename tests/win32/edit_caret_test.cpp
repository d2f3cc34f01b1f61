// What the Windows EDIT control does with the caret beside combining marks, which decides how
// the engine must type a Hebrew point or a Thaana vowel sign after its letter.
#include <windows.h>

#include <gtest/gtest.h>

namespace mirvane::win32 {
namespace {

DWORD caret(HWND edit) {
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return end;
}

TEST(Win32EditCaret, LeftAndRightStepOneCodePointOverALetterWithItsMarks) {
  const HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  // bet, dagesh, qamats, gimel; the caret after qamats
  SetWindowTextW(edit, L"\u05d1\u05bc\u05b8\u05d2");
  SendMessageW(edit, EM_SETSEL, 3, 3);
  SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 0);
  const DWORD after_left = caret(edit);
  SendMessageW(edit, EM_SETSEL, 1, 1);
  SendMessageW(edit, WM_KEYDOWN, VK_RIGHT, 0);
  const DWORD after_right = caret(edit);
  DestroyWindow(edit);
  EXPECT_EQ(after_left, 2u);
  EXPECT_EQ(after_right, 2u);
}

}  // namespace
}  // namespace mirvane::win32
