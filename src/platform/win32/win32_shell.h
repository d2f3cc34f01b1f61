#pragma once

#include "platform/shell.h"

namespace mirvane::win32 {

// MessageBoxW, task-modal, with the information or error icon.
class Win32MessageBoxes final : public MessageBoxes {
 public:
  void show_info(std::string_view title, std::string_view text) override;
  void show_error(std::string_view title, std::string_view text) override;
};

// ShellExecuteW "open", for http:// and https:// addresses only: anything else (a file, a
// program, another scheme) is refused with PlatformError, since the shell would run it.
class Win32WebBrowser final : public WebBrowser {
 public:
  void open_url(std::string_view url) override;
};

}  // namespace mirvane::win32
