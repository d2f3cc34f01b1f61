#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace mirvane {

// Virtual time for the simulated desktop: a discrete-event clock.
//
// Every thread that uses the clock is a participant: the thread that constructs the clock (the
// driver: a test or the mirvane-sim script), threads started with spawn(), and threads attached
// with Attach. Time stands still while any participant runs; when all of them are blocked in
// sleep_for() or ClockEvent::wait(), time jumps to the earliest deadline and that one sleeper
// (the earliest to call, on a tie) is woken. So only time the driver lets pass (by sleeping)
// passes, and the order of events in virtual time is deterministic.
//
// stop() (also run by the destructor) wakes every blocked participant with ClockShutdown and
// joins the spawned threads. Objects that spawned threads use must outlive that: a fixture that
// declares the clock before them calls stop() before they are destroyed.
class SimClock final : public Clock {
 public:
  explicit SimClock(LocalDateTime start = {2026, 1, 1, 12, 0, 0, 0});
  ~SimClock() override;
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  Millis now() override;
  LocalDateTime local_time() override;
  void sleep_for(Millis duration) override;
  std::unique_ptr<ClockEvent> make_event() override;
  void spawn(std::string name, std::function<void()> body) override;

  // Makes the calling thread a participant for the scope's lifetime (for tests that start
  // their own threads).
  class Attach {
   public:
    explicit Attach(SimClock& clock);
    ~Attach();
    Attach(const Attach&) = delete;
    Attach& operator=(const Attach&) = delete;

   private:
    SimClock& clock_;
  };

  // Ends every wait with ClockShutdown from now on.
  void shutdown();
  // shutdown(), then waits for every spawned thread to end. Idempotent; called by the destructor.
  void stop();

 private:
  struct Participant;
  class Event;
  friend class Event;

  Participant* self_locked();
  void block_locked(std::unique_lock<std::mutex>& lock, Participant* self);
  void wake_locked(Participant* p);
  void advance_locked();
  Participant* add_locked();
  void remove_locked(Participant* p);

  std::mutex mutex_;
  std::int64_t now_ms_ = 0;
  LocalDateTime start_;
  std::list<Participant> participants_;
  int runnable_ = 0;
  std::uint64_t next_seq_ = 0;
  bool shutdown_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirvane
