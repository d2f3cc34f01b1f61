#pragma once

#include <cstdint>

namespace mirvane::win32_rules {

// Whether a low-level hook still runs. Windows removes, without notice, a hook whose callback
// once overran the system's time-out (under heavy load, around sleep or the lock screen), and a
// removed hook sees nothing more. A self-check tells: a no-op key event that only our hook
// would swallow, sent when there is reason to doubt (the user typed or clicked since the last
// check and the hook saw nothing, or the user woke the machine or unlocked the session); not
// seen in time, the hook is put back. No check runs while the user is idle, since injected input
// counts as activity and would hold the screen saver off, nor while the input is out of the
// hook's reach (another desktop has it, or an elevated window in front, which a probe cannot
// reach either): seeing nothing then says nothing. Hook thread only; times in ms.
class HookUpkeep {
 public:
  enum class Step { none, send_probe, reinstall };
  static constexpr std::uint32_t kProbeDeadlineMs = 1000;

  // The hook saw an event (any source); `probe`: the self-check's own.
  void on_hook_event(bool probe) {
    saw_event_ = true;
    if (probe) probe_sent_ = false;
  }
  // The user woke the machine or unlocked the session.
  void on_wake() { wake_ = true; }
  // The periodic check. `user_input`: the system saw input since the last check;
  // `input_reachable`: the input desktop is ours and the window in front takes our input.
  Step on_check(std::uint32_t now, bool user_input, bool input_reachable = true) {
    const bool saw = saw_event_;
    saw_event_ = false;
    if (!input_reachable) {
      probe_sent_ = false;  // it could not arrive; a wake still counts once the input is back
      return Step::none;
    }
    if (probe_sent_) {
      if (now - probe_time_ < kProbeDeadlineMs) return Step::none;
      probe_sent_ = false;
      return Step::reinstall;
    }
    if (wake_ || (user_input && !saw)) {
      wake_ = false;
      probe_sent_ = true;
      probe_time_ = now;
      return Step::send_probe;
    }
    return Step::none;
  }

 private:
  bool saw_event_ = false;
  bool wake_ = false;
  bool probe_sent_ = false;
  std::uint32_t probe_time_ = 0;
};

// The key state the hook keeps from what it sees goes stale while another desktop has the input
// (the UAC prompt, the lock screen, Ctrl+Alt+Del): Caps Lock toggled there stays inverted, and a
// key held across the switch would come back as a repeat. The state is read afresh when the
// input comes back: at a session unlock, and when a check finds the input desktop ours again
// after it was not.
class InputDesktopWatch {
 public:
  // True when the key state must be read afresh now.
  bool on_check(bool input_desktop_is_ours) {
    const bool back = input_desktop_is_ours && !was_ours_;
    was_ours_ = input_desktop_is_ours;
    return back;
  }

 private:
  bool was_ours_ = true;
};

}  // namespace mirvane::win32_rules
