#pragma once

#include <functional>
#include <string_view>

#include "platform/shell.h"

typedef struct _GtkWidget GtkWidget;

namespace mirvane::gtk {

// Message boxes as GtkMessageDialog, modal, kept above other windows (the main window is), and
// over `parent` when it gives a window. UI thread only.
class GtkMessageBoxes final : public MessageBoxes {
 public:
  explicit GtkMessageBoxes(std::function<GtkWidget*()> parent = {}) : parent_(std::move(parent)) {}
  void show_info(std::string_view title, std::string_view text) override;
  void show_error(std::string_view title, std::string_view text) override;

 private:
  std::function<GtkWidget*()> parent_;
};

// Opens http and https addresses in the user's browser; refuses any other.
class GtkWebBrowser final : public WebBrowser {
 public:
  explicit GtkWebBrowser(std::function<GtkWidget*()> parent = {}) : parent_(std::move(parent)) {}
  void open_url(std::string_view url) override;

 private:
  std::function<GtkWidget*()> parent_;
};

}  // namespace mirvane::gtk
