#include "text/batch_pipeline.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace mirvane {

BatchPipeline::BatchPipeline(unsigned threads, std::size_t in_flight, Work work, Sink sink)
    : work_(std::move(work)), sink_(std::move(sink)), slots_(std::max<std::size_t>(in_flight, 1)) {
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this, t] { run(t); });
    } catch (const std::system_error&) {  // no more threads: go on with those there are
      break;
    }
  }
}

BatchPipeline::~BatchPipeline() {
  stop();
  for (std::thread& t : threads_) t.join();
}

void BatchPipeline::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_cv_.notify_all();
}

void BatchPipeline::run(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_cv_.wait(lock, [&] { return stopping_ || queued_ < tail_; });
    if (stopping_) return;
    Slot& slot = slots_[queued_++ % slots_.size()];
    slot.state = State::Working;
    lock.unlock();
    std::exception_ptr error;
    try {
      work_(worker, slot.in, slot.offset, slot.out);
    } catch (...) {  // a thread body: the producer rethrows it in order
      error = std::current_exception();
    }
    lock.lock();
    slot.error = std::move(error);
    slot.state = State::Done;
    // The producer waits for the head only, but any batch may be the head by now.
    done_cv_.notify_one();
  }
}

void BatchPipeline::submit(std::string_view batch, std::size_t offset) {
  // Only this thread sets the flag.
  if (stopping_) throw std::logic_error("batch pipeline used after it failed");
  while (drain_head(false)) {
  }
  while (tail_ - head_ == slots_.size()) drain_head(true);
  Slot& slot = slots_[tail_ % slots_.size()];
  slot.in.assign(batch);
  slot.out.clear();
  slot.offset = offset;
  if (threads_.empty()) {
    // No workers: the work is done here, and handed on at once.
    slot.state = State::Done;
    try {
      work_(0, slot.in, slot.offset, slot.out);
    } catch (...) {
      slot.error = std::current_exception();
    }
    ++tail_;
    ++queued_;
    most_in_flight_ = std::max<std::size_t>(most_in_flight_, 1);
    drain_head(true);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    slot.state = State::Queued;
    ++tail_;
    most_in_flight_ = std::max(most_in_flight_, tail_ - head_);
  }
  queued_cv_.notify_one();
}

void BatchPipeline::finish() {
  while (drain_head(true)) {
  }
}

bool BatchPipeline::drain_head(bool wait) {
  Slot* slot = nullptr;
  {
    std::unique_lock lock(mutex_);
    if (head_ == tail_) return false;
    slot = &slots_[head_ % slots_.size()];
    if (slot->state != State::Done) {
      if (!wait) return false;
      done_cv_.wait(lock, [&] { return slot->state == State::Done; });
    }
    if (slot->error) {
      stopping_ = true;
      const std::exception_ptr error = std::exchange(slot->error, nullptr);
      lock.unlock();
      queued_cv_.notify_all();
      std::rethrow_exception(error);
    }
  }
  // Done and at the head: no worker touches it until it is queued again.
  try {
    sink_(slot->out);
  } catch (...) {
    stop();
    throw;
  }
  std::lock_guard lock(mutex_);
  slot->state = State::Free;
  ++head_;
  return true;
}

}  // namespace mirvane
