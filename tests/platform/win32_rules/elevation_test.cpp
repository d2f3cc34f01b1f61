/*
 * Runs refuses_our_input through all six combinations of its inputs; one alone is refused.
 */
#include "platform/win32_rules/elevation.h"

#include <gtest/gtest.h>

namespace mirvane::win32_rules {
namespace {

TEST(ElevationTest, OnlyAnElevatedWindowInFrontOfAnUnelevatedMirvaneRefusesItsInput) {
  struct Case {
    bool we_are_elevated;
    // Empty is a third state beside true and false: it does not lead to a refusal, and a failure
    // prints it as -1.
    std::optional<bool> front_elevated;
    bool refused;
  };
  const Case cases[] = {
      {false, true, true},           {false, false, false}, {false, std::nullopt, false},
      {true, true, false},           {true, false, false},  {true, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refuses_our_input(c.we_are_elevated, c.front_elevated), c.refused)
        << c.we_are_elevated << " " << (c.front_elevated ? int(*c.front_elevated) : -1);
}

}  // namespace
}  // namespace mirvane::win32_rules
