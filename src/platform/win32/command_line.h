#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvane::win32 {

// One argument written so that CommandLineToArgvW (and the C runtime) reads it back exactly:
// quoted when empty or holding white space or quotes; inside quotes, backslashes are doubled
// before a quote and before the closing quote, and each quote is escaped.
std::wstring quote_argument(std::wstring_view argument);

// The command line of `program` (a path, which cannot hold quotes) followed by `arguments`.
std::wstring build_command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace mirvane::win32
