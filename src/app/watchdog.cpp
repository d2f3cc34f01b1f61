#include "app/watchdog.h"

#include <exception>
#include <vector>

#include "base/logging.h"
#include "monitor/target_apps.h"
#include "platform/atomic_file.h"
#include "settings/lower_case.h"

namespace mirvane {
namespace {

// How an absent layout id (a failed query) is written in the log.
std::string layout_for_log(const std::optional<std::string>& id) { return id ? *id : "None"; }

}  // namespace

Watchdog::Watchdog(Clock& clock, Desktop& desktop, Processes& processes, Settings& settings, AppLists& lists,
                   KeyboardLayoutState& layouts, TypingEngine& engine, ClipboardMonitor& clipboard,
                   std::atomic<bool>& exit_app, PlacementQuery placement)
    : clock_(clock),
      desktop_(desktop),
      processes_(processes),
      settings_(settings),
      lists_(lists),
      layouts_(layouts),
      engine_(engine),
      clipboard_(clipboard),
      exit_app_(exit_app),
      placement_(std::move(placement)) {}

void Watchdog::app_watchdog() {
  // The thread holds a bare `this`, so the Watchdog must outlive the loop.
  clock_.spawn("watchdog", [this] { watchdog(); });
}

void Watchdog::watchdog() {
  while (!exit_app_.load() && !replaced_.load()) {
    clock_.sleep_for(kPause);
    if (engine_.running_status.load()) tick();
  }
  if (exit_app_.load()) log_debug("app watchdog exit");
}

void Watchdog::tick() {
  // The mode is read once: it decides the title step, the verdict rule and the swap.
  const bool all_apps = settings_.interact_all_apps.load() != 0;
  if (!all_apps) observe_window();
  if (const std::optional<bool> verdict = decide_verdict(all_apps)) apply_verdict(*verdict);
  if (!all_apps) swap_clipboard();
  capture_clipboard();
  restart_on_new_layout();
  ++ticks_done_;
}

void Watchdog::observe_window() {
  try {
    std::string previous;
    {
      std::lock_guard lock(titles_lock_);
      previous = active_window_name_;
      last_active_window_ = previous;
    }
    const Desktop::WindowHandle window = desktop_.foreground_window();
    const std::string title = window ? to_lower_case_utf8(desktop_.window_title(window)) : std::string();
    {
      std::lock_guard lock(titles_lock_);
      active_window_name_ = title;
    }
    log_debug("Window before: " + previous);
    log_debug("Window in front: " + title);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read the window in front: ") + e.what());
  }
}

std::optional<bool> Watchdog::decide_verdict(bool all_apps) {
  try {
    const std::optional<LayoutInFront> layout = layout_reader_.read(desktop_);
    layouts_.current_keyboard_layout.set(layout ? std::optional(layout->id) : std::nullopt);
    if (!layout || !layout->right_to_left) return false;
    if (!all_apps && !is_target_title(titles().active_window_name, *lists_.apps_to_interact.get())) return false;
    if (refuses_input_in_front()) return false;
    // Our own dialogs are real edits and buttons: they lay out right-to-left text themselves,
    // and Enter must reach them to run their default button.
    return !desktop_.belongs_to_this_process(desktop_.foreground_window());
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read the window in front: ") + e.what());
    return std::nullopt;
  }
}

void Watchdog::apply_verdict(bool verdict) {
  try {
    engine_.to_interact = verdict;
    if (verdict && !engine_.remap_keys_status.load()) engine_.remap_keys_if_running();
    if (!verdict && engine_.remap_keys_status.load()) engine_.unremap_keys();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not decide whether to act on the window in front: ") + e.what());
  }
}

bool Watchdog::refuses_input_in_front() {
  const Desktop::WindowHandle window = desktop_.foreground_window();
  const InputRefusal refusal = desktop_.input_refusal(window);
  if (refusal == InputRefusal::none) return false;
  // A window of another display server is told once by the desktop itself.
  if (refusal != InputRefusal::not_on_display && window != refusing_window_logged_) {
    refusing_window_logged_ = window;
    // Only what is known: a program that cannot be queried may be another user's.
    log_warning(refusal == InputRefusal::higher_rights
                    ? "The window in front belongs to a program running with more rights than Mirvane (as "
                      "administrator): Mirvane cannot type into it"
                    : "The window in front belongs to a program Mirvane cannot query (another user's, or one "
                      "running as administrator): Mirvane cannot type into it");
  }
  return true;
}

void Watchdog::swap_clipboard() {
  try {
    const Titles t = titles();
    clipboard_.swap_for_window(t.active_window_name, t.last_active_window);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not swap the clipboard: ") + e.what());
  }
}

void Watchdog::capture_clipboard() {
  try {
    clipboard_.capture_copy();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not convert the clipboard: ") + e.what());
  }
}

void Watchdog::restart_on_new_layout() {
  try {
    const std::optional<std::string> current = *layouts_.current_keyboard_layout.get();
    log_debug("Keyboard layout: " + layout_for_log(current));
    const std::optional<LayoutInFront> fresh = layout_reader_.read(desktop_);
    if (!layout_change_restarts(layouts_.startup_keyboard_layout, current, fresh)) return;
    // Exit is final: a tick that runs after exit began does not bring the program back.
    if (exit_app_.load()) return;

    const WindowPlacement where = placement_ ? placement_() : WindowPlacement{};
    log_info("Restarting for the keyboard layout " + layout_for_log(fresh->id) + ", the window at " + std::to_string(where.x) + " " + std::to_string(where.y));
    const bool running = engine_.running_status.load();
    const char* code = running ? (where.minimized ? "601" : "600") : (where.minimized ? "501" : "500");

    const std::vector<std::string> current_args = processes_.arguments();
    std::vector<std::string> args(current_args.empty() ? current_args.begin() : current_args.begin() + 1,
                                  current_args.end());
    args.insert(args.end(), {code, std::to_string(where.x), std::to_string(where.y)});
    // The process ends inside the call: a data file write under way on the UI thread finishes
    // first, and none starts after.
    std::lock_guard writes(file_writes_lock());
    processes_.replace_process(args);
    replaced_ = true;
  } catch (const std::exception& e) {
    log_warning(std::string("Could not restart for the new keyboard layout: ") + e.what());
  }
}

Watchdog::Titles Watchdog::titles() const {
  std::lock_guard lock(titles_lock_);
  return {active_window_name_, last_active_window_};
}

}  // namespace mirvane
