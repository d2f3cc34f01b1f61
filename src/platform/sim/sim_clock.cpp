/*
 * Keeps virtual time by counting the threads that still run. sleep_for() and Event::wait() mark
 * the calling thread's record as blocked and lower runnable_; the block or removal that brings the
 * count to zero moves now_ms_ to the earliest deadline and wakes that sleeper. Event::set() wakes
 * a waiter without moving time. One mutex guards the records, the count and the event queues, and
 * methods ending in _locked expect the caller to hold it.
 */
#include "platform/sim/sim_clock.h"

#include <exception>
#include <stdexcept>

#include "base/logging.h"

namespace mirvane {

struct SimClock::Participant {
  bool blocked = false;
  bool woken = false;
  std::int64_t deadline = -1;  // -1: waiting for an event, not for time
  std::uint64_t seq = 0;
  std::condition_variable cv;
};

namespace {

// Links a thread to its record in one clock at a time. The pointer is untyped because Participant
// is private to SimClock.
struct ThreadBinding {
  const SimClock* clock = nullptr;
  void* participant = nullptr;
};
thread_local ThreadBinding tl_binding;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  // Counts from 1 March of year 0, so that a leap day ends its year, in eras of 400 years (146097
  // days). Day 0 gives era 4, year of era 369, day of year 306 and mp 10, which is 1 January 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t days_from_civil(int y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, matching the March-based
  // years above.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

class SimClock::Event final : public ClockEvent {
 public:
  explicit Event(SimClock& clock) : clock_(clock) {}
  void set() override {
    std::lock_guard lock(clock_.mutex_);
    // Without a waiter the signal is remembered, and several sets collapse into one. With a waiter
    // it goes straight to the oldest and is not stored, so one set releases one wait.
    if (waiters_.empty()) {
      signalled_ = true;
      return;
    }
    Participant* p = waiters_.front();
    waiters_.pop_front();
    clock_.wake_locked(p);
  }
  void wait() override {
    std::unique_lock lock(clock_.mutex_);
    if (clock_.shutdown_) throw ClockShutdown{};
    if (signalled_) {
      signalled_ = false;
      return;
    }
    Participant* self = clock_.self_locked();
    self->deadline = -1;
    waiters_.push_back(self);
    try {
      clock_.block_locked(lock, self);
    } catch (const ClockShutdown&) {
      // A shutdown leaves the record queued; it must go before the thread's record is destroyed,
      // or a later set() would use a dangling pointer.
      std::erase(waiters_, self);
      throw;
    }
  }

 private:
  SimClock& clock_;
  std::deque<Participant*> waiters_;
  bool signalled_ = false;
};

SimClock::SimClock(LocalDateTime start) : start_(start) {
  std::lock_guard lock(mutex_);
  Participant* driver = add_locked();
  tl_binding = {this, driver};
}

SimClock::~SimClock() {
  stop();
  if (tl_binding.clock == this) tl_binding = {};
}

void SimClock::stop() {
  shutdown();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // Joined without the mutex, because each ending thread needs it to remove its record. spawn()
  // tests shutdown_ under the same mutex, so no thread can be added after the swap.
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void SimClock::shutdown() {
  std::lock_guard lock(mutex_);
  shutdown_ = true;
  for (auto& p : participants_) p.cv.notify_all();
}

Clock::Millis SimClock::now() {
  std::lock_guard lock(mutex_);
  return Millis(now_ms_);
}

LocalDateTime SimClock::local_time() {
  std::int64_t ms;
  {
    std::lock_guard lock(mutex_);
    ms = now_ms_;
  }
  std::int64_t total = days_from_civil(start_.year, start_.month, start_.day) * 86400000LL +
                       ((start_.hour * 60LL + start_.minute) * 60 + start_.second) * 1000 + start_.millisecond + ms;
  const std::int64_t days = total / 86400000LL;
  std::int64_t rest = total % 86400000LL;
  LocalDateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<int>(rest % 60);
  rest /= 60;
  t.minute = static_cast<int>(rest % 60);
  t.hour = static_cast<int>(rest / 60);
  return t;
}

void SimClock::sleep_for(Millis duration) {
  std::unique_lock lock(mutex_);
  if (shutdown_) throw ClockShutdown{};
  Participant* self = self_locked();
  // A negative duration counts as zero, and even then the thread blocks, so sleepers already due
  // at this moment go first.
  self->deadline = now_ms_ + std::max<std::int64_t>(0, duration.count());
  block_locked(lock, self);
}

std::unique_ptr<ClockEvent> SimClock::make_event() { return std::make_unique<Event>(*this); }

void SimClock::spawn(std::string name, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (shutdown_) return;  // a stopped clock runs nothing new
  // Counted as running from now on, so time cannot pass before the new thread first blocks.
  Participant* p = add_locked();
  threads_.emplace_back([this, p, name = std::move(name), body = std::move(body)] {
    tl_binding = {this, p};
    try {
      body();
    } catch (const ClockShutdown&) {
    } catch (const std::exception& e) {
      log_warning(name + " thread error: " + e.what());
    } catch (...) {
      log_warning(name + " thread error");
    }
    std::lock_guard lock(mutex_);
    // The ended thread may have been the last one running, so its removal can itself advance time.
    remove_locked(p);
    tl_binding = {};
  });
}

SimClock::Attach::Attach(SimClock& clock) : clock_(clock) {
  std::lock_guard lock(clock_.mutex_);
  tl_binding = {&clock_, clock_.add_locked()};
}

SimClock::Attach::~Attach() {
  std::lock_guard lock(clock_.mutex_);
  // The record is found through the thread's binding, so the scope must end on the thread that
  // opened it.
  clock_.remove_locked(static_cast<Participant*>(tl_binding.participant));
  tl_binding = {};
}

SimClock::Participant* SimClock::self_locked() {
  if (tl_binding.clock != this) throw std::logic_error("SimClock used by a thread that is not a participant");
  return static_cast<Participant*>(tl_binding.participant);
}

void SimClock::block_locked(std::unique_lock<std::mutex>& lock, Participant* self) {
  self->blocked = true;
  self->woken = false;
  self->seq = next_seq_++;
  --runnable_;
  // This may pick the caller itself. Its woken flag is then already set and the wait below returns
  // at once, which is why the flag is cleared before this call and not after.
  advance_locked();
  self->cv.wait(lock, [&] { return self->woken || shutdown_; });
  // Only shutdown gets here without a wake, so the count that wake_locked() would have restored is
  // restored here.
  if (!self->woken) {
    self->blocked = false;
    ++runnable_;
    throw ClockShutdown{};
  }
  self->woken = false;
}

void SimClock::wake_locked(Participant* p) {
  p->blocked = false;
  p->woken = true;
  // Counted as running before its thread resumes, so time cannot advance again in between.
  ++runnable_;
  p->cv.notify_one();
}

void SimClock::advance_locked() {
  if (shutdown_ || runnable_ > 0) return;
  Participant* next = nullptr;
  for (auto& p : participants_) {
    if (!p.blocked || p.deadline < 0) continue;
    // With deadlines 50 (seq 3), 50 (seq 1) and 80, the sleeper with seq 1 is chosen.
    if (!next || p.deadline < next->deadline || (p.deadline == next->deadline && p.seq < next->seq)) next = &p;
  }
  if (!next) return;  // everyone waits for work: nothing can happen until someone sets an event
  now_ms_ = std::max(now_ms_, next->deadline);
  wake_locked(next);
}

SimClock::Participant* SimClock::add_locked() {
  // A list keeps the other records' addresses valid as threads come and go; bindings and event
  // queues hold such pointers.
  Participant& p = participants_.emplace_back();
  ++runnable_;
  return &p;
}

void SimClock::remove_locked(Participant* p) {
  if (!p->blocked) --runnable_;
  participants_.remove_if([p](const Participant& q) { return &q == p; });
  advance_locked();
}

}  // namespace mirvane
