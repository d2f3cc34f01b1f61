#pragma once

#include <windows.h>

#include <functional>

namespace mirvane::win32 {

// A hidden top-level window on the calling thread that reports the machine's resume from sleep
// (WM_POWERBROADCAST) and the unlock of this session (WM_WTSSESSION_CHANGE); a message-only
// window would get neither. The thread's message loop must dispatch the window's messages; the
// handler runs inside that dispatch. Created and destroyed on that thread. A failed registration
// for session changes is tried again every 5 s until it works.
class SessionEventsWindow {
 public:
  enum class Event { resumed, unlocked };
  explicit SessionEventsWindow(std::function<void(Event)> on_event);
  ~SessionEventsWindow();
  SessionEventsWindow(const SessionEventsWindow&) = delete;
  SessionEventsWindow& operator=(const SessionEventsWindow&) = delete;

  // For object_window_proc.
  HWND window = nullptr;
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void register_for_session_changes();

  std::function<void(Event)> on_event_;
  bool registered_ = false;
};

}  // namespace mirvane::win32
