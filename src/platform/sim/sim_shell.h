#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace mirvane {

// Message boxes of the simulated desktop: each is recorded and dismissed at once.
class SimMessageBoxes final : public MessageBoxes {
 public:
  struct Shown {
    bool error = false;
    std::string title, text;
  };

  void show_info(std::string_view title, std::string_view text) override;
  void show_error(std::string_view title, std::string_view text) override;
  std::vector<Shown> shown() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

// The default web browser of the simulated desktop: records each address opened.
class SimWebBrowser final : public WebBrowser {
 public:
  void open_url(std::string_view url) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace mirvane
