/*
 * Shows message boxes and opens web pages through the Windows shell, turning the failures these
 * calls report into PlatformError.
 */
#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/platform_error.h"
#include "platform/web_address.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

void show(std::string_view title, std::string_view text, UINT icon) {
  // MessageBoxW blocks until the user answers and returns 0 only when the box could not be shown.
  if (MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | icon | MB_TASKMODAL) == 0)
    throw PlatformError("MessageBoxW failed (" + std::to_string(GetLastError()) + ")");
}

}  // namespace

void Win32MessageBoxes::show_info(std::string_view title, std::string_view text) {
  show(title, text, MB_ICONINFORMATION);
}

void Win32MessageBoxes::show_error(std::string_view title, std::string_view text) { show(title, text, MB_ICONERROR); }

void Win32WebBrowser::open_url(std::string_view url) {
  // Checked before the shell sees the text, because "open" would also start a program or a file.
  if (!is_web_address(url)) throw PlatformError("Refused to open an address that is not http or https");
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number, not a real handle: above 32 is success, while 2, for example,
  // means file not found.
  if (result <= 32) throw PlatformError("ShellExecuteW failed (" + std::to_string(result) + ")");
}

}  // namespace mirvane::win32
