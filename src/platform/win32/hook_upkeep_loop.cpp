#include "platform/win32/hook_upkeep_loop.h"

#include <exception>
#include <string>

#include "base/logging.h"
#include "platform/win32/win32_desktop.h"

namespace mirvane::win32 {
namespace {

constexpr UINT kCheckEveryMs = 3000;

// The secure desktop (UAC prompt, lock screen, Ctrl+Alt+Del) cannot be opened by a program of
// the user's; the user's own is "Default".
bool input_desktop_is_ours() {
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!desktop) return false;
  wchar_t name[64] = {};
  DWORD size = 0;
  // One unit less than the buffer is offered, so the zeroed last unit always ends the name.
  const BOOL named = GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof(wchar_t), &size);
  CloseDesktop(desktop);
  return named && lstrcmpiW(name, L"Default") == 0;
}

// Input the hook can see and a probe can reach.
bool input_reachable() {
  if (!input_desktop_is_ours()) return false;
  Win32Desktop desktop;
  return !desktop.refuses_synthesized_input(desktop.foreground_window());
}

thread_local HookUpkeepLoop* loop_of_thread = nullptr;

}  // namespace

HookUpkeepLoop::HookUpkeepLoop(Actions actions) : actions_(std::move(actions)) {
  LASTINPUTINFO input{sizeof input, 0};
  if (GetLastInputInfo(&input)) last_input_ = input.dwTime;
  timer_ = SetTimer(nullptr, 0, kCheckEveryMs, nullptr);
  loop_of_thread = this;
  desktop_hook_ = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr, desktop_switched, 0,
                                  0, WINEVENT_OUTOFCONTEXT);
  try {
    session_ = std::make_unique<SessionEventsWindow>([this](SessionEventsWindow::Event e) { on_session_event(e); });
  } catch (const std::exception& e) {
    log_warning(std::string("Hook upkeep: ") + e.what());
  }
}

HookUpkeepLoop::~HookUpkeepLoop() {
  if (desktop_hook_) UnhookWinEvent(desktop_hook_);
  if (loop_of_thread == this) loop_of_thread = nullptr;
  if (timer_) KillTimer(nullptr, timer_);
}

void CALLBACK HookUpkeepLoop::desktop_switched(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  if (HookUpkeepLoop* loop = loop_of_thread) loop->on_desktop_switch();
}

void HookUpkeepLoop::on_desktop_switch() {
  const bool ours = input_desktop_is_ours();
  if (!ours) run(actions_.input_gone, "input gone");
  if (desktop_.on_check(ours)) run(actions_.read_key_state, "key state");
}

bool HookUpkeepLoop::handle(const MSG& msg) {
  if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == timer_) {
    check();
    return true;
  }
  if (msg.hwnd != nullptr && session_ && msg.hwnd == session_->window) {
    DispatchMessageW(&msg);
    return true;
  }
  return false;
}

void HookUpkeepLoop::check() {
  LASTINPUTINFO input{sizeof input, 0};
  bool user_input = false;
  if (GetLastInputInfo(&input)) {
    user_input = input.dwTime != last_input_;
    last_input_ = input.dwTime;
  }
  switch (upkeep_.on_check(GetTickCount(), user_input, input_reachable())) {
    case win32_rules::HookUpkeep::Step::send_probe: run(actions_.send_probe, "probe"); break;
    case win32_rules::HookUpkeep::Step::reinstall: run(actions_.reinstall, "reinstall"); break;
    case win32_rules::HookUpkeep::Step::none: break;
  }
  if (!desktop_hook_) on_desktop_switch();
}

void HookUpkeepLoop::on_session_event(SessionEventsWindow::Event event) {
  upkeep_.on_wake();
  if (event == SessionEventsWindow::Event::unlocked) run(actions_.read_key_state, "key state");
}

// Exceptions stop here, so a failing action does not end the thread's message loop. An empty
// action is skipped.
void HookUpkeepLoop::run(const std::function<void()>& action, const char* what) {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    log_warning(std::string("Hook upkeep (") + what + "): " + e.what());
  } catch (...) {
    log_warning(std::string("Hook upkeep (") + what + ") failed");
  }
}

}  // namespace mirvane::win32
