#pragma once

#include <memory>

#include "base/clock.h"
#include "platform/keyboard_hook.h"
#include "platform/x11/xtest_injector.h"

namespace mirvane::x11 {

// KeyboardHook on X11: observe always, capture only while needed.
//
// The forwarding loop (a thread of its own, with its own connection) sees every key as an
// XInput2 raw event on the root window; the event's source device tells a physical keyboard
// from the server's XTEST keyboard, through which our own keys come. Keys are named with
// libxkbcommon from the core keyboard's keymap and state. While an interception or a swap is
// registered (the engine's remapping, installed while a target with a right-to-left layout is
// in front), the loop grabs the physical slave keyboards with XIGrabDevice: their keys then
// reach only us, and the loop passes each one on through XTEST at once, keycode unchanged (so
// XKB groups and group switching go on working), swallowing an intercepted key and sending a
// swapped key's target instead. New keyboards are grabbed as they appear.
//
// A grab is a hazard: if we stop answering, the keyboard is dead. So the loop does nothing but
// read, forward and hand on; handlers run on a dispatch thread; and when the dispatch thread
// leaves a key unhandled for x11_rules::CaptureGate::kStallLimit the grab is dropped until it
// has caught up (keys still down are released on the XTEST keyboard when a grab ends). Nor is
// it held while the screen saver is on (MIT-SCREEN-SAVER: the lock screen and what comes
// before it), so that no correction is typed into a password field.
//
// Limits of X11: keys other programs inject come through XTEST too; they are neither reported
// nor intercepted. Without a grab an interception cannot keep the key from the application,
// so intercept_key and swap_key act only while the grab holds, and so does type-ahead.
//
// Threads: handlers run on the dispatch thread, one at a time; the other operations may be
// called from any thread. The loop starts at the first use.
class X11KeyboardHook final : public KeyboardHook {
 public:
  X11KeyboardHook(Clock& clock, XTestInjector& injector);
  ~X11KeyboardHook() override;
  X11KeyboardHook(const X11KeyboardHook&) = delete;
  X11KeyboardHook& operator=(const X11KeyboardHook&) = delete;

  void subscribe_key_down(KeyDownHandler handler) override;
  void bind_hotkey(std::string_view combo, Handler handler) override;
  Handle intercept_key(std::string_view name, Handler handler) override;
  Handle swap_key(std::string_view source, std::string_view target) override;
  void release_hook(Handle handle) override;
  bool is_held(std::string_view name) override;
  void tap(std::string_view name) override;
  void type_text(std::u32string_view text) override;
  // Type-ahead holds the grabbed keyboards' events (without a grab keys cannot be held); the
  // held events are passed on from the loop, each key-down handled as the user's.
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) override;
  bool replay_held_key() override;
  void release_held() override;

  // Test and diagnostics: whether the physical keyboards are grabbed now.
  bool capturing() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::x11
