/*
 * Checks that build_command_line and quote_argument produce text which Windows' own parser,
 * CommandLineToArgvW, splits back into the same program path and arguments.
 */
#include "platform/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvane::win32 {
namespace {

// Returns an empty list when parsing fails, which no expected list equals because each holds at
// least the program.
std::vector<std::wstring> parse(const std::wstring& line) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  // The pointer array and its strings are one allocation, so a single LocalFree releases them
  // after the copies are made.
  LocalFree(argv);
  return out;
}

TEST(CommandLineTest, EveryArgumentComesBackExactlyFromCommandLineToArgvW) {
  // Backslashes are literal except in front of a quote, so the cases put them before quotes, at
  // the end of arguments and next to spaces.
  const std::vector<std::vector<std::wstring>> cases = {
      {L"600", L"120", L"-80"},
      {L"with space", L"tab\there", L"new\nline"},
      {L""},
      {L"", L"", L"x"},
      {L"say \"hi\"", L"\"", L"\"\""},
      {L"C:\\dir\\", L"C:\\dir with space\\", L"\\\\server\\share\\"},
      {L"back\\\"quote", L"a\\\\\"b", L"trailing\\\\"},
      {L"\\", L"\\\\", L"\\\"", L"plain\\path"},
      {L"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"},
  };
  const std::wstring program = L"C:\\Program Files\\Mirvane\\Mirvane.exe";
  for (const auto& arguments : cases) {
    const std::wstring line = build_command_line(program, arguments);
    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(parse(line), expected) << "command line: " << std::string(line.begin(), line.end());
  }
}

TEST(CommandLineTest, PlainArgumentsStayUnquoted) {
  EXPECT_EQ(quote_argument(L"600"), L"600");
  EXPECT_EQ(quote_argument(L"a\\b"), L"a\\b");
  // Without the quotes an empty argument would vanish from the line and shift those after it.
  EXPECT_EQ(quote_argument(L""), L"\"\"");
}

}  // namespace
}  // namespace mirvane::win32
