#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "platform/win32/process_entry.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

// The log folder is found from the wide environment, else the shell's known folder, so a user
// name outside the ANSI code page keeps its letters.
TEST(EnvironmentTest, VariablesAreReadWideAndAppDataFallsBackToTheShellsFolder) {
  const std::wstring long_value = L"C:\\Users\\\u05e9\u05dc\u05d5\u05dd\\" + std::wstring(300, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"MIRVANE_TEST_WIDE", long_value.c_str()));
  EXPECT_EQ(environment_variable("MIRVANE_TEST_WIDE"), to_utf8(long_value));
  ASSERT_TRUE(SetEnvironmentVariableW(L"MIRVANE_TEST_WIDE", L""));
  EXPECT_EQ(environment_variable("MIRVANE_TEST_WIDE"), std::string());
  ASSERT_TRUE(SetEnvironmentVariableW(L"MIRVANE_TEST_WIDE", nullptr));
  EXPECT_EQ(environment_variable("MIRVANE_TEST_WIDE"), std::nullopt);

  wchar_t* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)));
  const std::string expected = to_utf8(folder);
  CoTaskMemFree(folder);
  const std::wstring appdata = L"C:\\Users\\\u05e9\\AppData\\Roaming";
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appdata.c_str()));
  EXPECT_EQ(environment_variable("APPDATA"), to_utf8(appdata));
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
  EXPECT_EQ(environment_variable("APPDATA"), expected) << "unset: the shell's folder";
}

}  // namespace
}  // namespace mirvane::win32
