/*
 * Checks the queue that runs actions one at a time on a worker, each after a 35 ms lead-in, on
 * virtual time. The first three tests go through a running engine's queue, while the last drives a
 * bare queue with a worker it spawns itself. The worker advances while the test sleeps, so each
 * expectation depends on the sleeps before it.
 */
#include "engine/injection_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/engine_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

TEST(InjectionQueue, RunsActionsInOrderEachAfterItsOwnLeadIn) {
  EngineRig rig;
  std::vector<long long> ran_at;
  const auto start = rig.clock.now();
  for (int i = 0; i < 3; ++i)
    rig.engine.enqueue_injection([&] {
      ran_at.push_back((rig.clock.now() - start).count());
      rig.clock.sleep_for(Clock::Millis(10));  // an action that takes time of its own
    });
  rig.clock.sleep_for(Clock::Millis(500));
  // A lead-in starts only when the previous action has ended: 0 + 35 = 35, then 35 + 10 + 35 = 80,
  // then 80 + 10 + 35 = 125.
  EXPECT_EQ(ran_at, (std::vector<long long>{35, 80, 125}));
}

TEST(InjectionQueue, FailingActionIsLoggedAndTheNextStillRuns) {
  EngineRig rig;
  LogCapture log;
  bool second_ran = false;
  // The exception has to end this action alone; if it left the worker loop, the second action
  // would never run.
  rig.engine.enqueue_injection([] { throw std::runtime_error("window went away"); });
  rig.engine.enqueue_injection([&] { second_ran = true; });
  rig.clock.sleep_for(Clock::Millis(100));
  EXPECT_TRUE(second_ran);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Injection worker error: window went away"});
  EXPECT_FALSE(rig.engine.injecting());
}

TEST(InjectionQueue, InjectingCoversTheLeadInAndTheAction) {
  EngineRig rig;
  bool injecting_inside = false;
  EXPECT_FALSE(rig.engine.injecting());
  rig.engine.enqueue_injection([&] {
    injecting_inside = rig.engine.injecting();
    rig.clock.sleep_for(Clock::Millis(20));
  });
  // The action spans 35 to 55 ms, so the checks fall at 1 (lead-in), 41 (action) and 61 (idle).
  rig.clock.sleep_for(Clock::Millis(1));
  EXPECT_TRUE(rig.engine.injecting());
  rig.clock.sleep_for(Clock::Millis(40));  // inside the action
  EXPECT_TRUE(rig.engine.injecting());
  rig.clock.sleep_for(Clock::Millis(20));
  EXPECT_TRUE(injecting_inside);
  EXPECT_FALSE(rig.engine.injecting());
}

TEST(InjectionQueue, GrowsPastItsInitialRoomKeepingOrder) {
  SimClock clock;
  InjectionQueue queue(clock);
  std::vector<int> order;
  for (int i = 0; i < 200; ++i) queue.enqueue([&order, i] { order.push_back(i); });
  EXPECT_EQ(queue.pending(), 200u);
  // The worker starts after all 200 are queued, so the queue has to hold them at once. The last
  // one runs at 7000 ms, 1 ms before the sleep ends.
  clock.spawn("worker", [&] { queue.run(); });
  clock.sleep_for(Clock::Millis(200 * 35 + 1));
  queue.stop();
  clock.sleep_for(Clock::Millis(1));
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace mirvane::testing
