#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/key_event.h"

namespace mirvane {

// The global keyboard hook and the engine's key synthesizer.
//
// Rules every implementation keeps (the engine depends on them):
// - key-down handlers run after the user's key has reached the foreground application, so
//   corrections arrive after it;
// - keys sent through tap() and type_text() reach the foreground application as typed keys,
//   are never reported to the key-down handler, and are not intercepted or swapped;
// - an intercepted key never reaches any application; it is reported only to its handler;
// - a swap acts only on physical (user) keys.
//
// Threads: handlers (key-down, hotkeys, interceptions) run on the hook's dispatch thread, one at
// a time. The other operations may be called from any thread. Failures throw PlatformError.
class KeyboardHook {
 public:
  using Handle = std::uint64_t;  // never 0
  using KeyDownHandler = std::function<void(const KeyEvent&)>;
  using Handler = std::function<void()>;

  virtual ~KeyboardHook() = default;

  virtual void subscribe_key_down(KeyDownHandler handler) = 0;
  // `combo` is lower-case key names joined by "+", e.g. "ctrl+shift+alt". The application in
  // front still receives the keys.
  virtual void bind_hotkey(std::string_view combo, Handler handler) = 0;
  virtual Handle intercept_key(std::string_view name, Handler handler) = 0;
  virtual Handle swap_key(std::string_view source, std::string_view target) = 0;
  virtual void release_hook(Handle handle) = 0;
  // Whether the key is down at this moment; the engine asks only about "ctrl".
  virtual bool is_held(std::string_view name) = 0;
  // Presses and releases one key, by key word or by the (UTF-8) character(s) it types.
  virtual void tap(std::string_view name) = 0;
  // Types text into the foreground application whatever the keyboard layout.
  virtual void type_text(std::u32string_view text) = 0;
};

}  // namespace mirvane
