#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mirvane {

// Converts batches of bytes on worker threads that live as long as the pipeline, and hands the
// results to a sink in the order the batches were submitted. At most `in_flight` batches are
// held at once (submitted and not yet handed to the sink), so memory stays a few batches big
// whatever the length of the text; their buffers are kept and reused from batch to batch.
//
// Threads: submit, finish and the destructor are called from one thread (the producer), which
// is also the one that calls the sink. Workers only call `work`, each with its own index, so
// state kept per index needs no lock. One lock guards the ring of batches and is taken a few
// times per batch, never per line.
//
// A batch whose work throws has its exception rethrown by the submit or finish call that would
// have handed its result to the sink, after every earlier batch reached the sink; no later
// batch reaches it. The pipeline is then stopped, as it is when the sink throws: destroy it.
class BatchPipeline {
 public:
  // Converts `in` (whose first byte is at `offset` in the whole text) into `out`, an empty
  // string whose capacity is kept from an earlier batch. `worker` is below workers().
  using Work = std::function<void(unsigned worker, std::string_view in, std::size_t offset, std::string& out)>;
  using Sink = std::function<void(std::string_view)>;

  // Starts up to `threads` workers (fewer when the system gives fewer; with none, submit does
  // the work itself). `in_flight` is at least 1.
  BatchPipeline(unsigned threads, std::size_t in_flight, Work work, Sink sink);
  ~BatchPipeline();
  BatchPipeline(const BatchPipeline&) = delete;
  BatchPipeline& operator=(const BatchPipeline&) = delete;

  // Queues a copy of `batch`. Hands the finished results at the head to the sink, and waits for
  // the oldest one first when `in_flight` batches are held already.
  void submit(std::string_view batch, std::size_t offset);
  // Waits for every batch and hands the rest of the results to the sink.
  void finish();

  // At least 1, even without threads.
  unsigned workers() const { return threads_.empty() ? 1u : static_cast<unsigned>(threads_.size()); }
  // The most batches held at once so far, counted at each submit.
  std::size_t most_in_flight() const { return most_in_flight_; }

 private:
  enum class State { Free, Queued, Working, Done };
  struct Slot {
    State state = State::Free;
    std::string in, out;
    std::size_t offset = 0;
    std::exception_ptr error;
  };
  void run(unsigned worker);
  // Hands the oldest batch to the sink once it is done (waiting for it when `wait`); false when
  // it is not done and `wait` is false, or when none is held.
  bool drain_head(bool wait);
  void stop();

  const Work work_;
  const Sink sink_;
  std::mutex mutex_;  // guards slots_' states and errors, head_, queued_, tail_ and stopping_
  std::condition_variable queued_cv_;  // a batch was queued, or the pipeline stops
  std::condition_variable done_cv_;    // a batch is done
  std::vector<Slot> slots_;            // a ring: batch n in slots_[n % size]
  std::size_t head_ = 0;    // the oldest batch not handed to the sink
  std::size_t queued_ = 0;  // the next batch for a worker
  std::size_t tail_ = 0;    // the next batch submitted
  bool stopping_ = false;
  std::size_t most_in_flight_ = 0;  // the producer's alone
  std::vector<std::thread> threads_;
};

}  // namespace mirvane
