/*
 * Turns the calling thread's last Win32 error into a PlatformError with code and message.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

#include <string>

#include "base/platform_error.h"
#include "text/utf.h"

namespace mirvane::win32 {

void throw_last_error(std::string_view call) {
  // Read first, since later calls may overwrite it.
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text(call);
  text += " failed (" + std::to_string(code) + ")";
  if (n > 0 && buffer) {
    // wchar_t is 16 bits on Windows, so the units can be viewed as UTF-16. System messages end in
    // a line break, trimmed below.
    std::u16string message(reinterpret_cast<const char16_t*>(buffer), n);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
    text += ": " + utf16_to_utf8(message);
  }
  if (buffer) LocalFree(buffer);
  throw PlatformError(text);
}

}  // namespace mirvane::win32
