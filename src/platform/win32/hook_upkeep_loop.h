#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/win32/session_events.h"
#include "platform/win32_rules/hook_upkeep.h"

namespace mirvane::win32 {

// The upkeep of a low-level hook, run on the hook's own thread: a timer checks every 3 s
// whether the hook still runs (win32_rules::HookUpkeep; not while the input desktop is not ours
// or the window in front refuses our input); desktop switches come from
// SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH) (polled by the timer where it cannot be set) and
// tell when the input went away and when it came back (win32_rules::InputDesktopWatch); the
// user's resume from sleep and the session's unlock come through a SessionEventsWindow. What is
// decided is done through `actions`, on that thread. The thread's message loop passes every
// message to handle() first. One loop a thread.
class HookUpkeepLoop {
 public:
  struct Actions {
    std::function<void()> send_probe;       // the no-op event only our hook swallows
    std::function<void()> reinstall;        // the hook put back
    std::function<void()> read_key_state;   // may be empty
    std::function<void()> input_gone;       // another desktop has the input now; may be empty
  };
  explicit HookUpkeepLoop(Actions actions);
  ~HookUpkeepLoop();
  HookUpkeepLoop(const HookUpkeepLoop&) = delete;
  HookUpkeepLoop& operator=(const HookUpkeepLoop&) = delete;

  // From the hook callback, for every event; `probe`: the probe itself.
  void on_hook_event(bool probe) noexcept { upkeep_.on_hook_event(probe); }
  // True when the message was the upkeep's (its timer, or its window's).
  bool handle(const MSG& msg);

 private:
  void check();
  void on_desktop_switch();
  static void CALLBACK desktop_switched(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);
  void on_session_event(SessionEventsWindow::Event event);
  void run(const std::function<void()>& action, const char* what);

  Actions actions_;
  win32_rules::HookUpkeep upkeep_;
  win32_rules::InputDesktopWatch desktop_;
  DWORD last_input_ = 0;
  UINT_PTR timer_ = 0;
  HWINEVENTHOOK desktop_hook_ = nullptr;
  std::unique_ptr<SessionEventsWindow> session_;
};

// The dwExtraInfo of the probe events.
inline constexpr std::uintptr_t kProbeSignature = 0x4D525650;  // "MRVP"

}  // namespace mirvane::win32
