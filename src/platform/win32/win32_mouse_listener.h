#pragma once

#include <cstdint>
#include <memory>

#include "platform/mouse_listener.h"

namespace mirvane::win32 {

// MouseListener on WH_MOUSE_LL, installed on a thread of its own that runs nothing else (and
// the hook's upkeep, HookUpkeepLoop: a hook the system removed is put back). The callback only
// posts each press and release to a second thread, which calls the handler, so a slow handler
// (it takes the typing lock and logs) never keeps the callback past the system's time-out. Buttons: 1 left, 2 right, 3 middle, 4 and
// 5 the extra buttons. A button pressed or released while the keyboard hook's type-ahead holds
// keys is held behind them and reported when it comes back in its turn. At most one listener
// runs at a time. start() and stop() from any thread
// but the listener's own.
class Win32MouseListener final : public MouseListener {
 public:
  Win32MouseListener();
  ~Win32MouseListener() override;
  Win32MouseListener(const Win32MouseListener&) = delete;
  Win32MouseListener& operator=(const Win32MouseListener&) = delete;

  // Throws PlatformError when the hook cannot be installed or the listener already runs.
  void start(ClickHandler handler) override;
  void stop() override;
  // The thread that runs the hook callback; 0 before the first start().
  std::uint32_t hook_thread_id() const noexcept;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::win32
