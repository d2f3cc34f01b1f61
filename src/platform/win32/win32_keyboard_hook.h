#pragma once

#include <memory>

#include "platform/keyboard_hook.h"

namespace mirvane::win32_rules {
struct KeyRecord;
}

namespace mirvane::win32 {

// KeyboardHook on WH_KEYBOARD_LL. At most one exists at a time (the hook API forces one static
// pointer, beside its trampoline).
//
// Threads:
// - the hook thread, at time-critical priority, installs the hook and runs its message loop.
//   The callback classifies each event (ours, another program's, physical), swallows an
//   intercepted or swapped user key at once (a swap's replacement is sent from inside the
//   callback, in the place of the key it replaces) and posts every other key-down to its own
//   thread, which only hands it to the dispatch thread, so that the key is handed on only after
//   the callback has returned and the key has gone on to the application;
// - the dispatch thread names each key-down (with the layout of the thread that reads the keys
//   in the window in front, found as Win32Desktop::window_thread finds it) and runs, one at a
//   time and in order, the key-down handlers, then the hotkeys the key completes, and the
//   interception handlers. It is not the hook thread, so a
//   handler that waits (the line macros wait between their keys) never holds the hook past the
//   system's low-level hook time-out, after which Windows drops a hook without notice.
// The other operations may be called from any thread; a mutex guards the handler lists and the
// remappings, and the callback holds it only to look a key up.
//
// Key-downs of the MacroSender (its own signature) are reported, except its Alt presses and a
// character pressed while no modifier is held (the lam-alef ligature of the Arabic re-typing).
// Keys sent by tap() and type_text() are never reported, intercepted or swapped; they reach the
// application as plain keys, whatever modifiers the user holds.
//
// Each key-down is reported as a typed KeyEvent: the key, its scan code, the characters it typed
// (named with the layout of the thread that reads the keys), the modifiers held at it and its
// origin. AltGr's left Ctrl (the system's, paired with the right Alt by its time stamp)
// completes no Ctrl hotkey and is reported as AltGr, not Ctrl.
//
// The hook thread also keeps the hook alive (HookUpkeepLoop): a hook that Windows removed is
// put back, and the held keys and Caps Lock are read afresh when the session is unlocked or the
// input comes back from the secure desktop.
class Win32KeyboardHook final : public KeyboardHook {
 public:
  // Installs the hook; throws PlatformError when the system refuses it.
  Win32KeyboardHook();
  ~Win32KeyboardHook() override;
  Win32KeyboardHook(const Win32KeyboardHook&) = delete;
  Win32KeyboardHook& operator=(const Win32KeyboardHook&) = delete;

  void subscribe_key_down(KeyDownHandler handler) override;
  void bind_hotkey(std::string_view combo, Handler handler) override;
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override;
  Handle swap_key(std::string_view source, std::string_view target) override;
  void release_hook(Handle handle) override;
  void tap(std::string_view name) override;
  void type_text(std::u32string_view text) override;
  // Type-ahead: held events are sent again with their own signature (type_ahead.h) and are
  // handled as the user's keys when they come back through the hook.
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) override;
  bool replay_held_key() override;
  void release_held() override;
  // The mouse hook's callback: a button event that comes while keys are held is held behind
  // them (true: swallow it). It comes back, sent again, in its turn.
  static bool hold_mouse_button(const win32_rules::KeyRecord& event) noexcept;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::win32
