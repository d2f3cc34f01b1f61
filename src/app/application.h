#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_logging.h"
#include "app/platform_services.h"
#include "engine/typing_engine.h"
#include "monitor/keyboard_layout.h"
#include "app/watchdog.h"
#include "settings/configuration_file.h"
#include "settings/list_files.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "clipboard/clipboard_monitor.h"
#include "settings/shaper_manager.h"
#include "text/shaper_slots.h"
#include "clipboard/zezavirid.h"
#include "ui/user_interface.h"

namespace mirvane {

// The one application: every subsystem, built in the start-up order, with the running state
// and the exit procedure.
//
// Construction runs on the UI thread and returns with the engine running or stopped, the
// hotkeys and the key-down handler live and the watchdog started. It throws std::runtime_error
// when start-up cannot go on (the default shaping profiles cannot be loaded).
//
// Threads: start_or_stop runs on the UI, tray or hook thread; `start_stop_lock_` makes a
// toggle indivisible, and the engine's stop_and_unremap_keys makes a stop exclusive with the
// watchdog's install. exit runs on the UI thread (the tray carries it there).
//
// Lifetime: on the real desktop the process ends after exit and the Application is never
// destroyed while its threads run. On the simulated desktop stop the clock (which ends every
// thread) before destroying it.
class Application {
 public:
  // The settings files in `config_dir`; the first form keeps them in data_dir/config.
  Application(const PlatformServices& services, const std::filesystem::path& data_dir,
              const std::filesystem::path& log_directory);
  Application(const PlatformServices& services, const std::filesystem::path& data_dir,
              const std::filesystem::path& config_dir, const std::filesystem::path& log_directory);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void start_or_stop();
  void exit();

  // Set only by exit; read by the watchdog.
  std::atomic<bool> exit_app{false};
  // exit has left the event loop (or destroyed the main window in its fallback).
  bool exited() const { return exited_.load(); }
  const std::vector<std::string>& arguments() const { return arguments_; }

  static constexpr const char* kStatusRunning = "Running";
  static constexpr const char* kStatusStopped = "Stopped";

 private:
  void define_program_variables();
  void apply_restart_codes_or_startup_settings();

  PlatformServices p_;
  std::filesystem::path data_dir_;
  std::filesystem::path config_dir_;
  std::vector<std::string> arguments_;
  std::mutex start_stop_lock_;
  std::atomic<bool> exited_{false};

 public:
  // The subsystems, in construction order (destroyed in reverse: the watchdog and the engine
  // before what they use).
  Settings settings;
  TrayFlags tray_flags;
  AppLists lists;
  ShaperSlots shaper_slots;
  ShaperManager shapers;
  UnicodeBidi bidi;
  ClipboardConverter converter;
  ZezaViRid zezavirid;
  ClipboardMonitor clipboard_monitor;
  KeyboardLayoutState layouts;
  ListFiles list_files;
  ConfigurationFile configuration;
  DebugLogging debug_logging;
  TypingEngine engine;
  UserInterface ui;
  Watchdog watchdog;
};

}  // namespace mirvane
