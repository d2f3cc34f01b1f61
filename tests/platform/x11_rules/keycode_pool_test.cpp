#include "platform/x11_rules/keycode_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvane::x11_rules {
namespace {

using Millis = SpareKeycodePool::Millis;

// Each step sends one keysym at a time and expects "K" (keycode K, already bound), "K bind"
// (K bound first) or "wait".
struct Step {
  Keysym keysym;
  int at;
  std::string expected;
};

std::string take(SpareKeycodePool& pool, Keysym keysym, int at) {
  const auto slot = pool.take(keysym, Millis{at});
  if (!slot) return "wait";
  return std::to_string(slot->keycode) + (slot->bind ? " bind" : "");
}

TEST(SpareKeycodePoolTest, KeepsBindingsRebindsTheLeastRecentlyUsedAndNeverWithinTheGuard) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> spare;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a keysym sent again keeps its keycode",
       {200, 201},
       {{0xfefb, 0, "200 bind"}, {0xfefb, 1, "200"}, {0xfe8e, 2, "201 bind"}, {0xfefb, 3, "200"}}},
      {"the least recently used is rebound once the guard has passed",
       {200, 201},
       {{1, 0, "200 bind"}, {2, 10, "201 bind"}, {1, 20, "200"}, {3, 200, "201 bind"}, {4, 300, "200 bind"}}},
      {"every keycode used within 100 ms: wait, and exactly at the guard it is free",
       {200, 201},
       {{1, 0, "200 bind"}, {2, 5, "201 bind"}, {3, 99, "wait"}, {3, 100, "200 bind"}, {4, 104, "wait"},
        {4, 105, "201 bind"}}},
      {"no spare keycode at all", {}, {{1, 0, "wait"}}},
  };
  for (const Case& c : cases) {
    SpareKeycodePool pool(c.spare);
    for (const Step& s : c.steps) EXPECT_EQ(take(pool, s.keysym, s.at), s.expected) << c.what << ", at " << s.at;
  }
}

TEST(SpareKeycodePoolTest, TellsWhenAKeycodeIsFreeAndWhatToUnbindAtExit) {
  SpareKeycodePool pool({200, 201, 202});
  EXPECT_EQ(pool.ready_at(), Millis{0});
  ASSERT_TRUE(pool.take(1, Millis{40}));
  ASSERT_TRUE(pool.take(2, Millis{50}));
  EXPECT_EQ(pool.ready_at(), Millis{0}) << "202 was never used";
  ASSERT_TRUE(pool.take(3, Millis{60}));
  EXPECT_EQ(pool.ready_at(), Millis{140});
  EXPECT_EQ(pool.bound_keycodes(), (std::vector<std::uint8_t>{200, 201, 202}));

  pool.forget(201);  // its binding failed
  EXPECT_EQ(take(pool, 4, 61), "201 bind") << "a keycode holding nothing known is taken first";
  EXPECT_EQ(SpareKeycodePool({}).ready_at(), std::nullopt);
}

}  // namespace
}  // namespace mirvane::x11_rules
