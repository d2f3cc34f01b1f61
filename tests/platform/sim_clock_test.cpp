/*
 * Checks the virtual clock that lets timed code run in tests without real waiting. The test thread
 * drives it: while it sleeps, spawned threads wake in order of their deadlines, and events pass
 * work to them. Calling stop() ends threads that would otherwise loop or wait for ever.
 */
#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

TEST(SimClockTest, TimePassesOnlyWhenTheDriverSleeps) {
  SimClock clock;
  EXPECT_EQ(clock.now(), 0ms);
  clock.sleep_for(35ms);
  EXPECT_EQ(clock.now(), 35ms);
}

TEST(SimClockTest, SleepersWakeInDeadlineOrderOnVirtualTime) {
  SimClock clock;
  std::mutex m;
  std::vector<std::string> order;
  auto note = [&](std::string s) {
    std::lock_guard lock(m);
    order.push_back(s + "@" + std::to_string(clock.now().count()));
  };
  clock.spawn("slow", [&] {
    clock.sleep_for(200ms);
    note("slow");
  });
  // The second sleep counts from the wake-up at 120, so it ends at 220, after "slow" at 200.
  clock.spawn("fast", [&] {
    clock.sleep_for(120ms);
    note("fast");
    clock.sleep_for(100ms);
    note("fast2");
  });
  clock.sleep_for(1000ms);
  EXPECT_EQ(order, (std::vector<std::string>{"fast@120", "slow@200", "fast2@220"}));
  clock.stop();
  EXPECT_EQ(clock.now(), 1000ms);
}

TEST(SimClockTest, EventHandsWorkToAWaitingThread) {
  SimClock clock;
  auto event = clock.make_event();
  std::atomic<int> done{0};
  std::atomic<long long> at{-1};
  clock.spawn("worker", [&] {
    for (;;) {
      event->wait();
      clock.sleep_for(35ms);
      at = clock.now().count();
      ++done;
    }
  });
  clock.sleep_for(10ms);
  event->set();
  clock.sleep_for(100ms);
  EXPECT_EQ(done.load(), 1);
  // The event is set at 10 ms and the work takes 35, which gives 45.
  EXPECT_EQ(at.load(), 45);
  // The first set releases the waiting worker, the second is kept for its next wait.
  event->set();
  event->set();
  clock.sleep_for(100ms);
  EXPECT_EQ(done.load(), 3);
  // Both sets happen at 110 ms: the first job ends at 145 and the kept one at 180.
  EXPECT_EQ(at.load(), 180);
  clock.stop();  // the worker still waits on `event`, which is destroyed before the clock
}

TEST(SimClockTest, LocalTimeFollowsVirtualTime) {
  SimClock clock({2026, 12, 31, 23, 59, 59, 990});
  // 59.990 s plus 25 ms carries through every field into the new year, leaving 15 ms.
  clock.sleep_for(25ms);
  const LocalDateTime t = clock.local_time();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 15);
}

}  // namespace
}  // namespace mirvane
