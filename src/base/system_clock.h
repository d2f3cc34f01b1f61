#pragma once

#include "base/clock.h"

namespace mirvane {

// The real clock: steady time, the local wall clock, and detached std::threads.
class SystemClock final : public Clock {
 public:
  Millis now() override;
  LocalDateTime local_time() override;
  void sleep_for(Millis duration) override;
  std::unique_ptr<ClockEvent> make_event() override;
  void spawn(std::string name, std::function<void()> body) override;
};

}  // namespace mirvane
