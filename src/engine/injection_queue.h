#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "platform/key_output.h"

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
  // Queues key steps for the sender (set_sender). They are copied into a slot that keeps its
  // memory, so steady typing queues without allocating.
  void enqueue(const KeySteps& steps);
  // What sends queued key steps, on the worker. Set before run().
  void set_sender(std::function<void(const KeySteps&)> sender) { sender_ = std::move(sender); }
  // Work the worker does each time the queue has run dry, before it waits (the engine replays a
  // held key there); true when it did something that may have queued more. Set before run().
  void set_idle_work(std::function<bool()> work) { idle_work_ = std::move(work); }
  // Makes the worker look at its idle work again.
  void wake() { work_->set(); }
  // Takes and runs actions one at a time, in order, until stop(). A failing action is logged as
  // "Injection worker error: {}" and the next one still runs.
  void run();
  // Makes run() return once it is between actions; actions still queued are dropped.
  void stop();

  // Set while the worker is inside an action, its lead-in included.
  bool injecting() const { return injecting_.load(); }
  // Actions queued and not yet taken.
  std::size_t pending() const;
  // An action is queued or running.
  bool busy() const { return injecting_.load() || pending() > 0; }

 private:
  struct Item {
    Action action;   // or, when empty, the steps
    KeySteps steps;
  };
  // Room at the back, grown by doubling.
  Item& push_slot();
  bool take(Item& out);
  bool run_idle_work();

  Clock& clock_;
  std::unique_ptr<ClockEvent> work_;
  std::function<bool()> idle_work_;
  std::function<void(const KeySteps&)> sender_;
  // A ring of slots grown by doubling, so steady typing queues without allocating a node per
  // action. Guarded by mutex_.
  mutable std::mutex mutex_;
  std::vector<Item> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::atomic<bool> injecting_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace mirvane
