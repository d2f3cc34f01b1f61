#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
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
  // One tick, its steps in order, each in its own failure scope: observe the window in front
  // (specific-apps mode), decide the verdict and install or remove the remapping, swap the
  // clipboard for the window (specific-apps mode), capture a new copy, restart on a new
  // right-to-left layout.
  void tick();

  struct Titles {
    std::string active_window_name, last_active_window;
  };
  Titles titles() const;
  // Ticks run so far; lets a driver on virtual time wait for the next one.
  long ticks_done() const { return ticks_done_.load(); }
  // Set once a restart has replaced the process.
  bool replaced() const { return replaced_.load(); }

 private:
  // The title in front becomes active_window_name, the one before it last_active_window; both
  // are logged.
  void observe_window();
  // Reads the layout in front (kept in current_keyboard_layout) and decides whether the engine
  // acts on keys; nullopt when that could not be decided.
  std::optional<bool> decide_verdict(bool all_apps);
  // to_interact, and the remapping installed or removed when it differs from the verdict.
  void apply_verdict(bool verdict);
  // Whether the system refuses our keys for the window in front (said in the log once per window).
  bool refuses_input_in_front();
  void swap_clipboard();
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
  LayoutInFrontReader layout_reader_;                 // watchdog thread only
};

}  // namespace mirvane
