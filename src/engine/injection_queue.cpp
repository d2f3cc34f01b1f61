/*
 * Keeps corrective actions in a ring and runs them one by one on a worker. enqueue adds at the
 * tail under mutex_ and signals work_; run takes from the head and calls the action with no lock
 * held, so an action may itself enqueue. On an empty ring, run waits only if the idle work reports
 * nothing done.
 */
#include "engine/injection_queue.h"

#include <exception>
#include <string>

#include "base/logging.h"

namespace mirvane {
namespace {

// Runs one piece of the worker's work; a failure is logged and the worker goes on.
template <typename F>
void run_logged(F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    log_warning(std::string("Injection worker error: ") + e.what());
  } catch (const ClockShutdown&) {
    throw;
  } catch (...) {
    log_warning("Injection worker error: unknown error");
  }
}

}  // namespace

InjectionQueue::InjectionQueue(Clock& clock) : clock_(clock), work_(clock.make_event()), ring_(64) {}

void InjectionQueue::enqueue(Action action) {
  {
    std::lock_guard lock(mutex_);
    if (size_ == ring_.size()) {
      std::vector<Action> grown(ring_.size() * 2);
      // Unrolls the full ring so the oldest action lands in slot 0: with 64 slots and head_ 10,
      // slots 10 to 63 move first, then 0 to 9.
      for (std::size_t i = 0; i < size_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
      ring_ = std::move(grown);
      head_ = 0;
    }
    ring_[(head_ + size_) % ring_.size()] = std::move(action);
    ++size_;
  }
  work_->set();
}

bool InjectionQueue::take(Action& out) {
  std::lock_guard lock(mutex_);
  if (size_ == 0) return false;
  out = std::move(ring_[head_]);
  ring_[head_] = nullptr;
  head_ = (head_ + 1) % ring_.size();
  --size_;
  return true;
}

void InjectionQueue::run() {
  Action action;
  while (!stopping_.load()) {
    if (!take(action)) {
      if (!run_idle_work()) work_->wait();
      continue;
    }
    injecting_.store(true);
    // Clears the flag even when ClockShutdown leaves through run_logged.
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag.store(false); }
    } done{injecting_};
    clock_.sleep_for(kLeadIn);
    run_logged(action);
    action = nullptr;
  }
}

bool InjectionQueue::run_idle_work() {
  bool more = false;
  // If the idle work throws, more stays false and the worker waits instead of spinning.
  if (idle_work_) run_logged([&] { more = idle_work_(); });
  return more;
}

void InjectionQueue::stop() {
  stopping_.store(true);
  work_->set();
}

std::size_t InjectionQueue::pending() const {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace mirvane
