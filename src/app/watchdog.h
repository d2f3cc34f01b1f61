#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "engine/typing_engine.h"
#include "monitor/keyboard_layout.h"
#include "base/clock.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "clipboard/clipboard_monitor.h"

namespace mirvane {

// The half-second loop: reads the window in front and its keyboard layout while the engine
// runs, decides whether the engine acts on keys, installs or removes the key remapping, drives
// the clipboard steps, and restarts the program when a right-to-left layout other than the
// start-up one comes into use.
//
// Threads: the loop runs on its own thread (started with app_watchdog); the titles are written
// there and read by others through titles() under titles_lock_. The main window's placement is
// asked through `placement`, which the caller carries out on the UI thread.
class Watchdog {
 public:
  struct WindowPlacement {
    int x = 0, y = 0;
    bool minimized = false;
  };
  using PlacementQuery = std::function<WindowPlacement()>;

  static constexpr Clock::Millis kPause{500};

  Watchdog(Clock& clock, Desktop& desktop, Processes& processes, Settings& settings, AppLists& lists,
           KeyboardLayoutState& layouts, TypingEngine& engine, ClipboardMonitor& clipboard,
           std::atomic<bool>& exit_app, PlacementQuery placement);

  // Starts the loop on a background thread and returns at once.
  void app_watchdog();
  // The loop; returns when exit_app is found set (or after the process was replaced).
  void watchdog();
  // One tick: the window in front, the verdict (engine and swap), the clipboard, the restart
  // check; each in its own failure scope.
  void tick();
  void get_active_window();

  struct Titles {
    std::string active_window_name, last_active_window;
  };
  Titles titles() const;
  // Ticks run so far; lets a driver on virtual time wait for the next one.
  long ticks_done() const { return ticks_done_.load(); }
  // Set once a restart has replaced the process.
  bool replaced() const { return replaced_.load(); }

 private:
  void read_active_window();
  void decide_verdict(bool all_apps);
  // Whether the system refuses our keys for the window in front (said in the log once per window).
  bool refuses_input_in_front();
  void capture_clipboard();
  void restart_on_new_layout();

  Clock& clock_;
  Desktop& desktop_;
  Processes& processes_;
  Settings& settings_;
  AppLists& lists_;
  KeyboardLayoutState& layouts_;
  TypingEngine& engine_;
  ClipboardMonitor& clipboard_;
  std::atomic<bool>& exit_app_;
  PlacementQuery placement_;

  mutable std::mutex titles_lock_;
  std::string active_window_name_;
  std::string last_active_window_;
  std::atomic<long> ticks_done_{0};
  std::atomic<bool> replaced_{false};
  Desktop::WindowHandle refusing_window_logged_ = 0;  // watchdog thread only
};

}  // namespace mirvane
