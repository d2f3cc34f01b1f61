#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/debug_logging.h"
#include "platform/shell.h"
#include "platform/ui_views.h"
#include "settings/configuration_file.h"
#include "settings/data_files.h"
#include "settings/list_files.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "clipboard/clipboard_monitor.h"
#include "settings/shaper_manager.h"
#include "clipboard/zezavirid.h"

namespace mirvane {

// The windows and services the menus and dialogs work with, handed to each of them.
struct UiViews {
  MainWindowView& main_window;
  TrayIcon& tray_icon;
  DialogViews& dialogs;
  WebBrowser& browser;
};

struct UiServices {
  Settings& settings;
  TrayFlags& tray;
  AppLists& lists;
  ListFiles& list_files;
  ConfigurationFile& configuration;
  ShaperManager& shapers;
  ClipboardMonitor& clipboard;
  ZezaViRid& zezavirid;
  DebugLogging& debug_logging;
  MessageBoxes& message_boxes;
  SignInStart* sign_in_start;  // null where the program offers no such choice
};

// A file of the data directory, such as the dialogs' icon.
inline std::filesystem::path ui_data_file(const std::filesystem::path& data_dir, std::string_view name) {
  // Appended, not "/" + name: GCC 12 takes that string insert for an overlapping copy (-Wrestrict).
  std::string relative = "/";
  relative += name;
  return data_path(data_dir, relative);
}

}  // namespace mirvane
