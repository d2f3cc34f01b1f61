#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace mirvane {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// An auto-reset wake-up: set() releases one wait(), or the next one if nobody waits.
class ClockEvent {
 public:
  virtual ~ClockEvent() = default;
  virtual void set() = 0;
  virtual void wait() = 0;
};

// Thrown by a wait when a virtual clock shuts down, to end the waiting thread. It is not a
// std::exception on purpose: failure scopes catch std::exception, so it unwinds the thread.
struct ClockShutdown {};

// Time, and every wait of the system. Threads that wait (for time or for work) are started and
// blocked only through this interface, so that a virtual clock can tell when every thread of the
// system is idle and advance time deterministically.
class Clock {
 public:
  using Millis = std::chrono::milliseconds;

  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual Millis now() = 0;
  // The local wall-clock time, for log stamps and file names.
  virtual LocalDateTime local_time() = 0;
  virtual void sleep_for(Millis duration) = 0;
  virtual std::unique_ptr<ClockEvent> make_event() = 0;
  // Starts a background thread that does not keep the process alive. Nothing escapes `body`:
  // the implementation catches and logs what it throws.
  virtual void spawn(std::string name, std::function<void()> body) = 0;
};

}  // namespace mirvane
