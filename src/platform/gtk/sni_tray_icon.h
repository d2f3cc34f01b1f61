#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui_views.h"

namespace mirvane::gtk {

// The notification-area icon as a StatusNotifierItem on the session bus, with its menu
// exported through com.canonical.dbusmenu, run on a thread of its own with its own GLib main
// context. The item registers with the StatusNotifierWatcher whenever one is (or comes) on the
// bus; the panel draws the icon and the menu. A click on the icon (Activate) runs the default
// entry; a chosen menu entry runs its action on the tray's thread, and the menu is sent again.
//
// Threads: run() starts the thread and returns once the item's objects are on the bus (or
// failed to be); set_image, set_title and update_menu store under `lock` and ask the tray's
// context to publish; stop() from another thread waits for the tray's thread to end, from
// the tray's own thread (a menu action) it does not wait.
class SniTrayIcon final : public TrayIcon {
 public:
  SniTrayIcon();
  ~SniTrayIcon() override;
  SniTrayIcon(const SniTrayIcon&) = delete;
  SniTrayIcon& operator=(const SniTrayIcon&) = delete;

  void run(std::string name, std::filesystem::path image, std::string title, Menu menu) override;
  void set_image(const std::filesystem::path& image) override;
  void set_title(std::string_view title) override;
  void update_menu() override;
  void stop() override;

  // The item's well-known name on the session bus ("org.kde.StatusNotifierItem-<pid>-<n>"),
  // empty before run().
  std::string bus_name() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace mirvane::gtk
