#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace mirvane::x11 {

// The start at sign-in as the desktop's autostart entry: the file mirvane.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when that is unset or not absolute), written
// whole (atomically) to turn it on and removed to turn it off. An entry the desktop's own
// settings have switched off (Hidden=true) counts as off, and turning it on replaces it.
class XdgAutostart final : public SignInStart {
 public:
  // `program`: the path the entry starts; one under /usr/bin is named alone, as installed.
  XdgAutostart(std::filesystem::path entry, std::filesystem::path program);

  bool enabled() override;
  void set_enabled(bool on) override;

  const std::filesystem::path& entry() const { return entry_; }
  // The entry's Exec value: the program's path, quoted as desktop entries require it.
  std::string exec_line() const;

 private:
  std::filesystem::path entry_, program_;
};

// Where the entry lies for an environment (empty when neither XDG_CONFIG_HOME nor HOME tells).
std::filesystem::path autostart_entry_path(const std::function<std::optional<std::string>(const char*)>& environment);

// The entry of this process's user for this program (/proc/self/exe).
XdgAutostart process_autostart();

}  // namespace mirvane::x11
