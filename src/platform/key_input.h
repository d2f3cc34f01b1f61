#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/key_event.h"

namespace mirvane {

// The user's keys: every key-down, typed (KeyEvent), the hotkeys, and the keys taken away from
// the applications (interceptions) or replaced (swaps).
//
// Rules every implementation keeps (the engine depends on them):
// - key-down handlers run after the user's key has reached the foreground application, so
//   corrections arrive after it;
// - an intercepted key never reaches any application; it is reported only to its handler;
// - a swap acts only on physical (user) keys;
// - keys sent through KeyOutput's Tap and Text steps are never reported, intercepted or swapped.
//
// Threads: handlers (key-down, hotkeys, interceptions) run on the input's dispatch thread, one
// at a time. The other operations may be called from any thread. Failures throw PlatformError.
class KeyInput {
 public:
  using Handle = std::uint64_t;  // never 0
  using KeyDownHandler = std::function<void(const KeyEvent&)>;
  using Handler = std::function<void()>;

  virtual ~KeyInput() = default;

  virtual void subscribe_key_down(KeyDownHandler handler) = 0;
  // `combo` is lower-case key names joined by "+", e.g. "ctrl+shift+alt". The application in
  // front still receives the keys.
  virtual void bind_hotkey(std::string_view combo, Handler handler) = 0;
  // The handler gets the intercepted key-down, with the modifiers held at it.
  virtual Handle intercept_key(std::string_view name, KeyDownHandler handler) = 0;
  virtual Handle swap_key(std::string_view source, std::string_view target) = 0;
  virtual void release_hook(Handle handle) = 0;
};

}  // namespace mirvane
