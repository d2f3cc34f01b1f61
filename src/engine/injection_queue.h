#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace mirvane {

// The first-in first-out queue of corrective key sequences and the body of the one worker that
// sends them, each 35 ms after taking it, so the application has processed the user's own key
// first.
//
// Threads: enqueue() from any thread (the hook thread in practice); it takes a short lock and
// never waits. run() is the worker thread's body. stop() from the owner's thread.
class InjectionQueue {
 public:
  // A parameterless procedure sending a fixed key sequence; whatever it types it captured when
  // it was made.
  using Action = std::function<void()>;

  static constexpr Clock::Millis kLeadIn{35};

  explicit InjectionQueue(Clock& clock);

  void enqueue(Action action);
  // Takes and runs actions one at a time, in order, until stop(). A failing action is logged as
  // "Injection worker error: {}" and the next one still runs.
  void run();
  // Makes run() return once it is between actions; actions still queued are dropped.
  void stop();

  // Set while the worker is inside an action, its lead-in included.
  bool injecting() const { return _injecting.load(); }
  // Actions queued and not yet taken.
  std::size_t pending() const;

 private:
  bool _take(Action& out);

  Clock& clock_;
  std::unique_ptr<ClockEvent> work_;
  // A ring of slots grown by doubling, so steady typing queues without allocating a node per
  // action. Guarded by mutex_.
  mutable std::mutex mutex_;
  std::vector<Action> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::atomic<bool> _injecting{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace mirvane
