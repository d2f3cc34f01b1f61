#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui_views.h"

namespace mirvane::win32 {

// The notification-area icon through Shell_NotifyIconW, run on a thread of its own with a
// hidden window that receives the icon's mouse messages. A right click opens the menu, a left
// click runs the default entry; actions run on the tray's thread.
//
// Threads: run() starts the thread; set_image, set_title and update_menu store under `lock` and
// post to the tray's window; stop() from another thread waits (bounded) for the tray's thread
// to end, from the tray's own thread it does not wait.
class Win32TrayIcon final : public TrayIcon {
 public:
  Win32TrayIcon();
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

  void run(std::string name, std::filesystem::path image, std::string title, Menu menu) override;
  void set_image(const std::filesystem::path& image) override;
  void set_title(std::string_view title) override;
  void update_menu() override;
  void stop() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::win32
