#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/platform_error.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

void show(std::string_view title, std::string_view text, UINT icon) {
  if (MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | icon | MB_TASKMODAL) == 0)
    throw PlatformError("MessageBoxW failed (" + std::to_string(GetLastError()) + ")");
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void Win32MessageBoxes::show_info(std::string_view title, std::string_view text) {
  show(title, text, MB_ICONINFORMATION);
}

void Win32MessageBoxes::show_error(std::string_view title, std::string_view text) { show(title, text, MB_ICONERROR); }

bool is_web_address(std::string_view url) {
  std::size_t rest;
  if (starts_with_ignoring_case(url, "http://"))
    rest = 7;
  else if (starts_with_ignoring_case(url, "https://"))
    rest = 8;
  else
    return false;
  if (url.size() == rest) return false;  // no host
  // Controls and spaces would let the shell read the text as something else than one address.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"') return false;
  return true;
}

void Win32WebBrowser::open_url(std::string_view url) {
  if (!is_web_address(url)) throw PlatformError("Refused to open an address that is not http or https");
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) throw PlatformError("ShellExecuteW failed (" + std::to_string(result) + ")");
}

}  // namespace mirvane::win32
