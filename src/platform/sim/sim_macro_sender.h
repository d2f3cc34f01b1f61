#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "platform/macro_sender.h"
#include "platform/sim/sim_fault.h"
#include "platform/sim/sim_keyboard_hook.h"
#include "platform/sim/sim_windows.h"

namespace mirvane {

// The second synthesizer of the simulated desktop. Its keys reach the window in front with the
// modifiers it holds (traced from "macro" as "shift+home", "alt+e", "down"); holding or
// releasing a modifier is not itself a trace event, and key releases are not reported.
//
// Its key-downs are reported to the hook's key-down handlers (dispatched as SimKeyboardHook
// says: after the running handler returns), except Alt presses and except a character pressed
// while no modifier is held, which is how the lam-alef ligature is typed and must never look
// like a user key. Shift's own key-down is reported as "shift". So a macro's key-downs other
// than its Alt presses are what the hook reports, which is what the skip windows count.
//
// press()/release() of a modifier name hold or release it. Threads: any.
class SimMacroSender final : public MacroSender {
 public:
  SimMacroSender(SimKeyboardHook& hook, SimWindows& windows);

  void press(std::string_view key) override;
  void release(std::string_view key) override;
  // Throws PlatformError for a name that is no modifier.
  void hold_down(std::string_view modifier) override;
  void hold_up(std::string_view modifier) override;

  // Makes key-downs (press, hold_down) fail; halfway: the key reaches the window, then the call
  // throws.
  void set_fault(std::optional<SimFault> fault) { fault_.set(fault); }

 private:
  SimKeyboardHook& hook_;
  SimWindows& windows_;
  SimFaultSwitch fault_;
  std::mutex mutex_;  // guards held_
  Modifiers held_;
};

}  // namespace mirvane
