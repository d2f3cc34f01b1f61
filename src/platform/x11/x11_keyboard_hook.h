#pragma once

#include <memory>

#include "base/clock.h"
#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/x11/xtest_injector.h"

namespace mirvane::x11 {

// The key input and the key output on X11, over KeyCaptureLoop (key_capture_loop.h), which
// observes every key, and grabs and forwards the physical keyboards while an interception or a
// swap is registered (the engine's remapping, installed while a target with a right-to-left
// layout is in front). Each key-down is reported typed: its key, what it typed, the modifier
// kinds down with it. Every step goes out through the XTestInjector; the macro keys come from
// the XTEST keyboard too, so they are not reported (the skip windows count nothing here).
//
// Limits of X11: keys other programs inject come through XTEST too; they are neither reported
// nor intercepted. Without a grab an interception cannot keep the key from the application,
// so intercept_key and swap_key act only while the grab holds, and so does type-ahead.
//
// Threads: handlers run on the dispatch thread, one at a time; the other operations may be
// called from any thread. The loop starts at the first use.
class X11KeyboardHook final : public KeyInput, public KeyOutput {
 public:
  X11KeyboardHook(Clock& clock, XTestInjector& injector);
  ~X11KeyboardHook() override;
  X11KeyboardHook(const X11KeyboardHook&) = delete;
  X11KeyboardHook& operator=(const X11KeyboardHook&) = delete;

  void subscribe_key_down(KeyDownHandler handler) override;
  void bind_hotkey(std::string_view combo, Handler handler) override;
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override;
  Handle swap_key(std::string_view source, std::string_view target) override;
  void release_hook(Handle handle) override;
  // A failing send lets go of the modifiers its steps held.
  void send(std::span<const KeyStep> steps, std::u32string_view text) override;
  using KeyOutput::send;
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
