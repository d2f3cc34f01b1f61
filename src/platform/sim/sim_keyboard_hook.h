#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/sim/sim_fault.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_windows.h"

namespace mirvane {

// The keyboard of the simulated desktop: the key input and the key output in one, keeping the
// rules of both.
//
// A user key-down (user_key_down) goes, in this order:
// - intercepted (intercept_key): it reaches no window; only the interception's handler runs;
// - swapped (swap_key): the hook swallows it and sends the target instead, as the real hook
//   does; the target reaches the window (traced from "user" with the user's modifiers) and, being
//   a sent key, is reported to no handler and matches no hotkey;
// - otherwise it reaches the window, then each key-down handler runs, then the handler of the
//   hotkey whose combination the key completes (held modifiers plus the key, in any order).
// The newest interception or swap of a key wins. Tap and Text steps (and tap(), type_text())
// reach the window (traced from "engine"), are reported to no handler and are never intercepted
// or swapped. Injected keys carry no modifiers the user holds.
//
// Macro steps reach the window with the modifiers they hold (traced from "macro" as
// "shift+home", "alt+e", "down"); holding or releasing a modifier is not itself a trace event,
// and key releases are not reported. Their key-downs are reported to the key-down handlers
// (origin Macro, dispatched as below), except Alt presses and a character pressed while no
// modifier is held; Shift's own key-down is reported as "shift". A Press of a modifier name
// holds it.
//
// Dispatch: handlers run on the thread that produced the report, which plays the hook's
// dispatch thread, one at a time; a report produced while a handler runs (a macro key sent by a
// handler, a key pressed from another thread) is queued and dispatched after the running
// handler returns, by the thread that runs it. So a hotkey handler that sends macro keys sees
// their reports only after it has returned, as when the real hook thread is busy.
// A handler's std::exception is logged and dispatch goes on.
//
// Type-ahead (set_type_ahead): a user key-down held while the gate says so, or while others are
// held or being replayed, is kept with the modifiers held at the time; replay_held_key() takes
// the oldest and runs it through the user's path above on the calling thread. A key-down that
// finds kMaxHeldKeys held goes to the window after all of them, at once, and none of them to
// a handler.
//
// Each key-down is reported as a KeyEvent named as key_event_for names it, with the modifiers
// held when it went down and its origin (physical, replayed by type-ahead, or the macro's).
//
// Threads: any; no lock is held while a handler runs.
class SimKeyboardHook final : public KeyInput, public KeyOutput {
 public:
  explicit SimKeyboardHook(SimWindows& windows);

  void subscribe_key_down(KeyDownHandler handler) override;
  void bind_hotkey(std::string_view combo, Handler handler) override;
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override;
  Handle swap_key(std::string_view source, std::string_view target) override;
  // Throws PlatformError for a handle that is not installed.
  void release_hook(Handle handle) override;
  void send(std::span<const KeyStep> steps, std::u32string_view text) override;
  using KeyOutput::send;
  // A Tap and a Text step.
  void tap(std::string_view name);
  void type_text(std::u32string_view text);
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) override;
  bool replay_held_key() override;
  void release_held() override;

  // The user presses one key while holding `held` (the driver's keyboard).
  void user_key_down(std::string_view name, const Modifiers& held = {});
  // The user presses a combination as a person does: each modifier goes down in turn (each a
  // key-down of its own, with the earlier ones held), then the last key. "ctrl+shift+left"
  // gives "ctrl", "shift" (Ctrl held) and "left" (both held); "a" is user_key_down("a").
  // Throws std::invalid_argument for a malformed combination.
  void user_combo(std::string_view combo);
  // Runs `body` as a hook handler (for a driver's "as the hotkey would" operations), so reports
  // its keys produce are dispatched after it returns.
  void run_as_handler(std::function<void()> body);

  // Test switches: Tap/Text failures; macro key-down (Press, HoldDown) failures, halfway: the
  // key reaches the window, then the step throws; intercept_key()/swap_key() failures;
  // release_hook() failures.
  void set_injection_fault(std::optional<SimFault> fault) { injection_fault_.set(fault); }
  void set_macro_fault(std::optional<SimFault> fault) { macro_fault_.set(fault); }
  void set_install_fault(std::optional<SimFault> fault) { install_fault_.set(fault); }
  void set_release_fault(std::optional<SimFault> fault) { release_fault_.set(fault); }

  // Installed interceptions and swaps, by key name (swaps as "home>end").
  std::vector<std::string> installed() const;

 private:
  struct Job {
    std::function<void()> run;
  };
  struct Interception {
    Handle handle;
    std::string name;
    KeyDownHandler handler;
  };
  struct Swap {
    Handle handle;
    std::string source, target;
  };
  struct Hotkey {
    Modifiers mods;
    std::string key;  // empty when the combination is modifiers only
    Handler handler;
  };

  struct HeldKey {
    std::string name;
    Modifiers held;
  };

  // True when the key was held (type-ahead) rather than passed.
  bool hold(std::string_view name, const Modifiers& held);
  void pass_user_key(std::string_view name, const Modifiers& held, KeyOrigin origin);
  Job key_down_job(std::string_view name, const Modifiers& held, KeyOrigin origin);
  void dispatch(std::vector<Job> jobs);

  SimWindows& windows_;
  void macro_press(std::string_view key);
  void macro_hold_down(std::string_view modifier);
  void macro_hold_up(std::string_view modifier);
  void report_key_down(std::string_view name, const Modifiers& held);

  SimFaultSwitch injection_fault_, macro_fault_, install_fault_, release_fault_;

  mutable std::mutex mutex_;  // guards everything below
  std::vector<KeyDownHandler> key_down_handlers_;
  std::vector<Hotkey> hotkeys_;
  std::vector<Interception> interceptions_;
  std::vector<Swap> swaps_;
  Handle next_handle_ = 1;
  std::deque<Job> queue_;
  bool dispatching_ = false;
  Modifiers physical_held_;
  Modifiers macro_held_;  // by the macro steps
  std::function<bool()> should_hold_;
  std::function<void()> on_held_;
  std::deque<HeldKey> held_keys_;
  int replaying_ = 0;
  bool overflow_logged_ = false;
};

}  // namespace mirvane
