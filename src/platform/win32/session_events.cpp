#include "platform/win32/session_events.h"

#include <wtsapi32.h>

#include "platform/win32/object_window_proc.h"

namespace mirvane::win32 {
namespace {

// Early at sign-in the session service may not be up yet, and registration fails
// (RPC_S_INVALID_BINDING): it is tried again on a timer until it works.
constexpr UINT_PTR kRegisterTimer = 1;
constexpr UINT kRegisterRetryMs = 5000;

}  // namespace

void SessionEventsWindow::register_for_session_changes() {
  registered_ = WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
  if (registered_)
    KillTimer(window, kRegisterTimer);
  else
    SetTimer(window, kRegisterTimer, kRegisterRetryMs, nullptr);
}

SessionEventsWindow::SessionEventsWindow(std::function<void(Event)> on_event) : on_event_(std::move(on_event)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = object_window_proc<SessionEventsWindow>;
  wc.hInstance = instance;
  wc.lpszClassName = L"MirvaneSessionEvents";
  RegisterClassExW(&wc);  // fails harmlessly once registered
  CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (window) register_for_session_changes();
}

SessionEventsWindow::~SessionEventsWindow() {
  if (!window) return;
  if (registered_) WTSUnRegisterSessionNotification(window);
  KillTimer(window, kRegisterTimer);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

LRESULT SessionEventsWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // Only a resume the user made: an automatic one (a timer, the network) has nobody there.
  if (message == WM_POWERBROADCAST && wparam == PBT_APMRESUMESUSPEND) {
    on_event_(Event::resumed);
    return TRUE;
  }
  if (message == WM_TIMER && wparam == kRegisterTimer) {
    if (!registered_) register_for_session_changes();
    return 0;
  }
  if (message == WM_WTSSESSION_CHANGE && wparam == WTS_SESSION_UNLOCK) {
    on_event_(Event::unlocked);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace mirvane::win32
