#pragma once

#include <memory>
#include <mutex>

#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/win32/win32_keyboard_hook.h"

namespace mirvane::win32 {

// The keyboard hook, installed at its first use rather than when the program's services are
// put together, so that a copy refused by the single-instance check never hooks the keyboard.
// Any thread, as the hook itself; a failure to install throws PlatformError at each use.
class DeferredKeyboardHook final : public KeyInput, public KeyOutput {
 public:
  void subscribe_key_down(KeyDownHandler handler) override { hook().subscribe_key_down(std::move(handler)); }
  void bind_hotkey(std::string_view combo, Handler handler) override { hook().bind_hotkey(combo, std::move(handler)); }
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override {
    return hook().intercept_key(name, std::move(handler));
  }
  Handle swap_key(std::string_view source, std::string_view target) override { return hook().swap_key(source, target); }
  void release_hook(Handle handle) override { hook().release_hook(handle); }
  void send(std::span<const KeyStep> steps, std::u32string_view text) override { hook().send(steps, text); }
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) override {
    hook().set_type_ahead(std::move(should_hold), std::move(on_held));
  }
  // Nothing is held before the hook is installed, so these do not install it.
  bool replay_held_key() override {
    Win32KeyboardHook* h = installed();
    return h && h->replay_held_key();
  }
  void release_held() override {
    if (Win32KeyboardHook* h = installed()) h->release_held();
  }

 private:
  Win32KeyboardHook* installed() {
    std::lock_guard guard(lock_);
    return hook_.get();
  }
  Win32KeyboardHook& hook() {
    std::lock_guard guard(lock_);
    if (!hook_) hook_ = std::make_unique<Win32KeyboardHook>();
    return *hook_;
  }

  std::mutex lock_;  // guards the installation
  std::unique_ptr<Win32KeyboardHook> hook_;
};

}  // namespace mirvane::win32
