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

// Whether the program starts when the user signs in, where the program itself offers that
// choice (on Linux, More options' Startup page; on Windows the installer offers it). UI thread.
class SignInStart {
 public:
  virtual ~SignInStart() = default;
  // Throws PlatformError when it cannot be told.
  virtual bool enabled() = 0;
  // Throws PlatformError; a failed change leaves the previous state whole.
  virtual void set_enabled(bool on) = 0;
};

}  // namespace mirvane
