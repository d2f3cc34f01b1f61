#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace mirvane::gtk {

// Runs `action`, logging what it throws: nothing escapes into GTK's callbacks.
void run_guarded(const std::function<void()>& action) noexcept;

// SIGINT and SIGTERM run `action` on the default main context (the UI thread's loop), once, in
// place of ending the process; a second signal then ends it. Nothing is blocked for this, so the
// programs started from here (the browser) get these signals as usual: a mask would be inherited.
void on_ending_signals(std::function<void()> action);

// The thread that owns the GTK widgets (the one that created this) and the way other threads
// reach it: through the default main context, which the GTK main loop runs.
class UiThread {
 public:
  UiThread() = default;
  ~UiThread() { alive_->store(false); }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == owner_; }

  // At once on the UI thread, else queued in order. Always queued from another thread, even
  // while the loop is not running yet: g_main_context_invoke would then run the action on the
  // calling thread. Actions still queued when this object goes are dropped.
  void run(std::function<void()> action);

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace mirvane::gtk
