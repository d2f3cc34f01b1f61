#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/injection_queue.h"
#include "engine/key_decision.h"
#include "engine/key_classification.h"
#include "platform/key_output.h"
#include "engine/typing_state.h"
#include "monitor/keyboard_layout.h"
#include "base/clock.h"
#include "platform/key_event.h"
#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/mouse_listener.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "base/shared_value.h"
#include "text/shaper_slots.h"

namespace mirvane {

// Everything the engine holds, copied at one moment (for a dump and for tests).
struct TypingSnapshot {
  bool running_status = false;
  bool to_interact = false;
  bool remap_keys_status = false;
  bool injecting = false;
  bool go_up_in_progress = false;
  std::size_t pending_injections = 0;
  TypingState state;
};

// The continuous-typing engine: answers each key-down in a right-to-left target window with
// corrective keys, so that what the left-to-right application shows is in visual order.
//
// Threads:
// - hook thread: on_press, the hotkey handlers (special_enter, special_delete, select_all, the
//   start/stop handler) and the backspace interception handler;
// - the injection worker runs queued actions; the go-up task runs after a line-start Backspace;
// - mouse listener thread: on_click;
// - watchdog / UI / tray: remap_keys, unremap_keys, the flags, snapshot.
// `buffer_lock_` guards the TypingState (buffer, counters, line history, line flags); it is held
// while a key is decided (decide_key: the state updated, the steps and notes chosen, Arabic
// re-typing shaped), never while keys are sent, notes are logged or time passes.
// Type-ahead: while corrections are pending (an action queued or running, or a go-up task), the
// hook holds the user's keys; the worker replays them one key-down at a time once the queue has
// run dry, so each key's own corrections follow it. Stopping and removing the remapping release
// whatever is held at once.
// `remap_lock_` guards the three hook handles and orders installs and removals. The flags are
// atomics read without a lock.
//
// Destroy the engine before the services it was given: the destructor stops the worker and waits
// on the clock for the engine's own threads (worker, go-up tasks) to end. On the simulated
// desktop, stopping the clock first also ends them; the destructor then waits for nothing.
class TypingEngine {
 public:
  TypingEngine(KeyInput& input, KeyOutput& output, MouseListener& mouse_listener, Clock& clock,
               Settings& settings, ShaperSlots& shapers, AppLists& lists, KeyboardLayoutState& layouts);
  ~TypingEngine();
  TypingEngine(const TypingEngine&) = delete;
  TypingEngine& operator=(const TypingEngine&) = delete;

  // The engine is running; written by start/stop, cleared for the length of a line macro.
  std::atomic<bool> running_status{false};
  // The engine acts on keys; the watchdog's verdict.
  std::atomic<bool> to_interact{false};
  // The backspace interception and the Home/End swap are installed; written only by
  // remap_keys and unremap_keys.
  std::atomic<bool> remap_keys_status{false};

  // Start-up wiring, in this order. The start/stop handler is what "ctrl+shift+alt" runs; it may
  // be set or replaced at any time.
  void set_start_stop_handler(std::function<void()> handler);
  void start_mouse_press_listen();
  void hook_combination_keys();

  // The key-down handler.
  void on_press(const KeyEvent& key);

  // Line macros and the Ctrl+A handler (hotkeys).
  void special_enter();
  void special_delete();
  void select_all();
  void on_click(int x, int y, int button, bool pressed);

  // The backspace interception and the Home/End swap. Each handles and logs its own failure.
  void remap_keys();
  void unremap_keys();
  // For the watchdog and start/stop: installing only while running, and a stop's clearing of
  // running_status with its removal, exclude each other, so that once a stop has returned no
  // install from a tick that began before it can follow. Returns remap_keys_status.
  bool remap_keys_if_running();
  void stop_and_unremap_keys();

  // Empties the word buffer under the typing-state lock (start/stop does it at each start).
  void clear_buffer();

  bool special_char_to_interact(const KeyEvent& key) const;

  // Queues an action for the injection worker.
  void enqueue_injection(InjectionQueue::Action action);

  bool injecting() const { return inject_queue_.injecting(); }
  bool go_up_in_progress() const { return go_up_in_progress_.load(); }
  TypingSnapshot snapshot() const;

  static constexpr Clock::Millis kMacroWait{200};
  static constexpr int kSpecialEnterSkipWindow = 10;
  static constexpr int kSpecialDeleteSkipWindow = 13;

 private:
  struct Tasks;

  // The settings the per-key decision reads, at this key.
  KeySettings key_settings(const std::optional<std::vector<char32_t>>* special_characters) const;
  // Sends the steps in order through the key output, the engine's only way to send keys; the
  // waits pass on the engine's clock.
  void send(const KeySteps& steps);
  // Sends what was decided at once, queues the rest and logs the notes.
  void carry_out(KeyDecision& decision);
  void line_return(TypingState& s);
  void start_go_up();
  void do_go_up();
  void injection_worker();
  // The hook's type-ahead gate, asked for each user key event.
  bool corrections_pending() const;
  // The worker's idle work: the next held key, unless a go-up task still runs.
  bool replay_held_key();
  void run_macro(const KeySteps& steps, int skip_window);
  // The interception's handler, for each physical Backspace while it is installed.
  void on_backspace_remap(const KeyEvent& key);
  void remap_keys_locked();
  void unremap_keys_locked();
  void spawn(std::string name, std::function<void()> body);

  KeyInput& input_;
  KeyOutput& output_;
  MouseListener& mouse_listener_;
  Clock& clock_;
  Settings& settings_;
  ShaperSlots& shapers_;
  AppLists& lists_;
  KeyboardLayoutState& layouts_;

  mutable std::mutex buffer_lock_;
  TypingState state_;
  // The answer to the key being handled and the shaping of the word (hook thread only), kept from
  // key to key so that steady typing does not allocate.
  KeyDecision decision_;
  ArabicShaping shaping_;

  std::atomic<bool> go_up_in_progress_{false};
  bool type_ahead_wired_ = false;  // set once by hook_combination_keys
  InjectionQueue inject_queue_;

  std::mutex remap_lock_;
  std::optional<KeyInput::Handle> backspace_hook_, home_hook_, end_hook_;

  SharedValue<std::function<void()>> start_stop_handler_;
  std::shared_ptr<Tasks> tasks_;
};

}  // namespace mirvane
