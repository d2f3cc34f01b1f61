#pragma once

#include <string_view>

namespace mirvane {

// Modal message boxes (UTF-8 texts), owned by the UI thread.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void show_info(std::string_view title, std::string_view text) = 0;
  virtual void show_error(std::string_view title, std::string_view text) = 0;
};

// Opens an address in the default web browser. Callers pass only http and https addresses.
class WebBrowser {
 public:
  virtual ~WebBrowser() = default;
  virtual void open_url(std::string_view url) = 0;
};

}  // namespace mirvane
