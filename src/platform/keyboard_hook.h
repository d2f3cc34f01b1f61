#pragma once

#include <cstddef>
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
  // The handler gets the intercepted key-down, with the modifiers held at it.
  virtual Handle intercept_key(std::string_view name, KeyDownHandler handler) = 0;
  virtual Handle swap_key(std::string_view source, std::string_view target) = 0;
  virtual void release_hook(Handle handle) = 0;
  // Presses and releases one key, by key word or by the (UTF-8) character(s) it types.
  virtual void tap(std::string_view name) = 0;
  // Types text into the foreground application whatever the keyboard layout.
  virtual void type_text(std::u32string_view text) = 0;

  // Type-ahead: while `should_hold` answers true (the engine's corrections for earlier keys are
  // still to come), and while anything is held, user key events (downs and ups, modifiers too)
  // are held in order instead of passed; `on_held` runs after each is held (on the hook's
  // thread, it must not block). When kMaxHeldKeys are held, the next event is swallowed and
  // everything held goes at once after all, in order, handed to no handler (their corrections
  // would come out of place), and one line is logged. Mouse buttons pressed while keys are held
  // wait behind them. An empty `should_hold` holds nothing. Hooks without type-ahead ignore it.
  virtual void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
    (void)should_hold;
    (void)on_held;
  }
  // Sends the held events in order up to and including the first key-down, which is then
  // handled as the user's key (interceptions, swaps, key-down handlers, hotkeys) before this
  // returns. Key-downs handed on before are waited for first; when their handlers queued
  // corrections (`should_hold` answers true), nothing is sent and this returns true, so that
  // the corrections go first. False when nothing was held. Not from inside a handler.
  virtual bool replay_held_key() { return false; }
  // Sends everything held at once, in order, each key handled as the user's; nothing is lost.
  virtual void release_held() {}

  static constexpr std::size_t kMaxHeldKeys = 256;
};

}  // namespace mirvane
