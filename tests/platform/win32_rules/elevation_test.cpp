#include "platform/win32_rules/elevation.h"

#include <gtest/gtest.h>

#include "platform/win32_rules/single_instance.h"

namespace mirvane::win32_rules {
namespace {

TEST(ElevationTest, InputIsRefusedByAHigherIntegrityLevelOrAProcessThatCannotBeQueried) {
  constexpr std::uint32_t low = 0x1000, medium = kMediumIntegrity, high = kHighIntegrity, system = 0x4000;
  struct Case {
    std::optional<std::uint32_t> ours, front;
    bool refused;
  };
  const Case cases[] = {
      {medium, medium, false}, {medium, low, false},       {medium, high, true},
      {medium, system, true},  {high, high, false},        {high, medium, false},
      {high, system, true},    {low, medium, true},        {medium, medium + 0x100, true},  // medium plus
      {medium, std::nullopt, true},                         // another user's elevated program
      {high, std::nullopt, true},
      {std::nullopt, medium, false},                        // our own level unread: medium
      {std::nullopt, high, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refuses_our_input(c.ours, c.front), c.refused)
        << std::hex << c.ours.value_or(0) << " " << c.front.value_or(0);
}

TEST(SingleInstanceTest, AccessDeniedMeansAnotherCopyIsRunning) {
  struct Case {
    bool got_handle;
    std::uint32_t error;
    InstanceClaim claim;
  };
  const Case cases[] = {
      {true, 0, InstanceClaim::ours},
      {true, kErrorAlreadyExists, InstanceClaim::wait_for_owner},
      {false, kErrorAccessDenied, InstanceClaim::already_running},  // an elevated copy's mutex
      {false, 8, InstanceClaim::failed},                            // out of memory
      {false, 0, InstanceClaim::failed},
  };
  for (const Case& c : cases) EXPECT_EQ(instance_claim(c.got_handle, c.error), c.claim) << c.got_handle << " " << c.error;
}

}  // namespace
}  // namespace mirvane::win32_rules
