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

InjectionQueue::Item& InjectionQueue::push_slot() {
  if (size_ == ring_.size()) {
    std::vector<Item> grown(ring_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_ = std::move(grown);
    head_ = 0;
  }
  Item& slot = ring_[(head_ + size_) % ring_.size()];
  ++size_;
  return slot;
}

void InjectionQueue::enqueue(Action action) {
  {
    std::lock_guard lock(mutex_);
    push_slot().action = std::move(action);
  }
  work_->set();
}

void InjectionQueue::enqueue(const KeySteps& steps) {
  {
    std::lock_guard lock(mutex_);
    Item& slot = push_slot();
    slot.action = nullptr;
    slot.steps.assign(steps);
  }
  work_->set();
}

bool InjectionQueue::take(Item& out) {
  std::lock_guard lock(mutex_);
  if (size_ == 0) return false;
  Item& slot = ring_[head_];
  out.action = std::move(slot.action);
  slot.action = nullptr;
  // Swapped, not moved: each buffer goes on being reused.
  std::swap(out.steps, slot.steps);
  head_ = (head_ + 1) % ring_.size();
  --size_;
  return true;
}

void InjectionQueue::run() {
  Item item;
  while (!stopping_.load()) {
    if (!take(item)) {
      if (!run_idle_work()) work_->wait();
      continue;
    }
    injecting_.store(true);
    struct Done {
      std::atomic<bool>& flag;
      ~Done() { flag.store(false); }
    } done{injecting_};
    clock_.sleep_for(kLeadIn);
    if (item.action) {
      run_logged(item.action);
      item.action = nullptr;
    } else if (sender_) {
      run_logged([&] { sender_(item.steps); });
    }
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
