#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_stack.h"
#include "ui/ui_services.h"

namespace mirvane {

// The About dialog and its three links to the product's web site. UI thread only.
class AboutDialog {
 public:
  AboutDialog(const std::filesystem::path& data_dir, DialogStack& stack, UiViews views, UiServices services)
      : data_dir_(data_dir), stack_(stack), views_(views), s_(services) {}

  void open();
  void close();
  // A link: opens the address in the default browser; anything but an http or https address
  // is refused and logged.
  void open_web_address(const std::string& url);

  static constexpr std::string_view kHomePath = "/", kSupportPath = "/support", kTutorialPath = "/tutorial/";

 private:
  std::filesystem::path data_dir_;
  DialogStack& stack_;
  UiViews views_;
  UiServices s_;
};

}  // namespace mirvane
