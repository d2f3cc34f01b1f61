/*
 * Opens and closes the About dialog, filling its shared widgets with the logo, version and links
 * just before it is shown, and passes a clicked link to the browser. While the dialog is open the
 * main window is not kept on top; closing restores that from the live setting.
 */
#include "ui/about_dialog.h"

#include <exception>

#include "base/logging.h"
#include "mirvane_version.h"
#include "platform/web_address.h"

namespace mirvane {

void AboutDialog::open() {
  if (!stack_.begin_open(DialogKind::about)) return;
  views_.main_window.set_topmost(false);
  // Trailing slashes go because each path brings its own: a base ending in '/' would otherwise
  // give '//support'.
  std::string base = *s_.settings.website_base_address.get();
  while (!base.empty() && base.back() == '/') base.pop_back();
  stack_.widgets.about_logo = ui_data_file(data_dir_, "logo.png");
  stack_.widgets.about_version_label = kAboutVersionLabel;
  stack_.widgets.about_links = {base + std::string(kHomePath), base + std::string(kSupportPath),
                                base + std::string(kTutorialPath)};
  stack_.show(DialogKind::about);
}

void AboutDialog::close() {
  if (!stack_.is_open(DialogKind::about)) return;
  try {
    stack_.close(DialogKind::about);
    views_.main_window.set_topmost(s_.settings.always_on_top.load());
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void AboutDialog::open_web_address(const std::string& url) {
  if (!is_web_address(url)) {
    log_warning("Refused to open an address that is not a web page: " + url);
    return;
  }
  try {
    views_.browser.open_url(url);
  } catch (const std::exception&) {
    // A browser that cannot be started is not reported.
  }
}

}  // namespace mirvane
