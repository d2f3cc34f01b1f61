/*
 * Sends a macro's ordinary keys to the window in front and then, in most cases, to the keyboard
 * hook. press() and release() pass modifier names on to hold_down() and hold_up(), which only
 * change held_; other keys go out with a copy of it. The mutex is let go before the window or the
 * hook is called.
 */
#include "platform/sim/sim_macro_sender.h"

#include <string>

#include "base/platform_error.h"

namespace mirvane {

SimMacroSender::SimMacroSender(SimKeyboardHook& hook, SimWindows& windows) : hook_(hook), windows_(windows) {}

void SimMacroSender::press(std::string_view key) {
  if (modifier_name(key)) {
    hold_down(key);
    return;
  }
  const auto fault = fault_.next();
  if (fault && !fault->halfway) throw PlatformError("SendInput failed for " + std::string(key));
  Modifiers held;
  {
    std::lock_guard lock(mutex_);
    held = held_;
  }
  windows_.deliver_key(TraceSource::macro, key, held);
  if (fault) throw PlatformError("SendInput stopped after " + std::string(key) + " went down");
  if (held.none() && !is_key_word(key)) return;
  hook_.report_key_down(std::string(key), held);
}

void SimMacroSender::release(std::string_view key) {
  if (modifier_name(key)) hold_up(key);
}

void SimMacroSender::hold_down(std::string_view modifier) {
  Modifiers probe;
  if (!set_modifier(probe, modifier, true)) throw PlatformError("not a modifier: " + std::string(modifier));
  if (fault_.next()) throw PlatformError("SendInput failed for " + std::string(modifier));
  // The hook gets the modifiers held before this press: Shift pressed while Ctrl is held is
  // reported with ctrl alone.
  Modifiers before;
  {
    std::lock_guard lock(mutex_);
    before = held_;
    set_modifier(held_, modifier, true);
  }
  // Alt is already in held_ by now; only the report is skipped.
  if (probe.alt) return;
  hook_.report_key_down(*modifier_name(modifier), before);
}

void SimMacroSender::hold_up(std::string_view modifier) {
  std::lock_guard lock(mutex_);
  set_modifier(held_, modifier, false);
}

}  // namespace mirvane
