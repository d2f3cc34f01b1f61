/*
 * Records message boxes and opened addresses in order, so that a driver can look at them
 * afterwards; nothing is displayed. Each class guards its list with its own mutex, and shown() and
 * opened() return copies that later calls don't change.
 */
#include "platform/sim/sim_shell.h"

namespace mirvane {

void SimMessageBoxes::show_info(std::string_view title, std::string_view text) {
  std::lock_guard lock(mutex_);
  shown_.push_back({false, std::string(title), std::string(text)});
}

void SimMessageBoxes::show_error(std::string_view title, std::string_view text) {
  std::lock_guard lock(mutex_);
  shown_.push_back({true, std::string(title), std::string(text)});
}

std::vector<SimMessageBoxes::Shown> SimMessageBoxes::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void SimWebBrowser::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  opened_.emplace_back(url);
}

std::vector<std::string> SimWebBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace mirvane
