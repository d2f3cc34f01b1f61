#pragma once

#include <atomic>
#include <memory>

#include "platform/desktop.h"
#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/win32/key_names.h"

namespace mirvane::win32_rules {
struct KeyRecord;
}

namespace mirvane::win32 {

// The key input on WH_KEYBOARD_LL and the key output through SendInput. At most one exists at a time (the hook API forces one static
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
//   in the window in front, as layout_in_front gives it for the verdict) and runs, one at a
//   time and in order, the key-down handlers, then the hotkeys the key completes, and the
//   interception handlers. It is not the hook thread, so a
//   handler that waits (the line macros wait between their keys) never holds the hook past the
//   system's low-level hook time-out, after which Windows drops a hook without notice.
// The other operations may be called from any thread; a mutex guards the handler lists and the
// remappings, and the callback holds it only to look a key up.
//
// Tap and Text steps carry the engine's signature: never reported, intercepted or swapped, they
// reach the application as plain keys, whatever modifiers the user holds. Macro steps carry the
// macro signature; their key-downs are reported, except Alt presses and a character pressed
// while no modifier is held (the lam-alef ligature of the Arabic re-typing). Macro modifiers:
// "shift" (the left Shift), "alt_l" or "alt" (the left Alt), "ctrl". A letter or digit pressed
// while the steps hold Alt goes out as its virtual key, since only a virtual key triggers a menu
// accelerator; every other character is sent as itself (KEYEVENTF_UNICODE) whatever the
// layout. Each macro key reaches the application with only the steps' own holds added:
// modifiers the user still holds (the Ctrl+Shift of the hotkey that started a macro) are let go
// around it and pressed again after.
//
// Each key-down is reported as a typed KeyEvent: the key, its scan code, the characters it typed
// (named with the layout of the thread that reads the keys), the modifiers held at it and its
// origin. AltGr's left Ctrl (the system's, paired with the right Alt by its time stamp)
// completes no Ctrl hotkey and is reported as AltGr, not Ctrl.
//
// The hook thread also keeps the hook alive (HookUpkeepLoop): a hook that Windows removed is
// put back, and the held keys and Caps Lock are read afresh when the session is unlocked or the
// input comes back from the secure desktop.
class Win32KeyboardHook final : public KeyInput, public KeyOutput {
 public:
  // Installs the hook; throws PlatformError when the system refuses it. Keys are named with
  // the layout `desktop` gives for the window in front (by default a Win32Desktop of its own);
  // it is asked from the dispatch thread and must outlive the hook.
  Win32KeyboardHook();
  explicit Win32KeyboardHook(Desktop& desktop);
  ~Win32KeyboardHook() override;
  Win32KeyboardHook(const Win32KeyboardHook&) = delete;
  Win32KeyboardHook& operator=(const Win32KeyboardHook&) = delete;

  void subscribe_key_down(KeyDownHandler handler) override;
  void bind_hotkey(std::string_view combo, Handler handler) override;
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override;
  Handle swap_key(std::string_view source, std::string_view target) override;
  void release_hook(Handle handle) override;
  void send(std::span<const KeyStep> steps, std::u32string_view text) override;
  using KeyOutput::send;
  // Type-ahead: held events are sent again with their own signature (type_ahead.h) and are
  // handled as the user's keys when they come back through the hook.
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) override;
  bool replay_held_key() override;
  void release_held() override;
  // The mouse hook's callback: a button event that comes while keys are held is held behind
  // them (true: swallow it). It comes back, sent again, in its turn.
  static bool hold_mouse_button(const win32_rules::KeyRecord& event) noexcept;
  // The thread that runs the hook callback.
  std::uint32_t hook_thread_id() const noexcept;

  struct Impl;

 private:
  void install();
  void send_step(const KeyStep& step, std::u32string_view chars);
  void send_macro_key(std::string_view key, std::u32string_view chars, bool down);
  void hold(std::string_view modifier, bool down);

  std::unique_ptr<Desktop> own_desktop_;
  std::unique_ptr<Impl> impl_;
  std::atomic<int> alt_holds_{0};
  std::atomic<Modifiers> own_holds_{0};  // the modifiers the macro steps hold
};

}  // namespace mirvane::win32
