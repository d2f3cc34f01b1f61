#include "platform/win32_rules/elevation.h"

#include <gtest/gtest.h>

#include "platform/win32_rules/single_instance.h"

namespace mirvane::win32_rules {
namespace {

TEST(ElevationTest, InputIsRefusedByAHigherIntegrityLevelOrAProcessThatCannotBeQueried) {
  constexpr std::uint32_t low = 0x1000, medium = kMediumIntegrity, high = kHighIntegrity, system = 0x4000;
  constexpr Refusal no = Refusal::none, higher = Refusal::higher_level, unknown = Refusal::unknown_level;
  struct Case {
    std::optional<std::uint32_t> ours, front;
    Refusal refusal;
  };
  const Case cases[] = {
      {medium, medium, no},      {medium, low, no},     {medium, high, higher},
      {medium, system, higher},  {high, high, no},      {high, medium, no},
      {high, system, higher},    {low, medium, higher}, {medium, medium + 0x100, higher},  // medium plus
      {medium, std::nullopt, unknown},                    // another user's elevated program
      {high, std::nullopt, unknown},
      {std::nullopt, medium, no},                         // our own level unread: medium
      {std::nullopt, high, higher},
  };
  for (const Case& c : cases)
    EXPECT_EQ(input_refusal(c.ours, c.front), c.refusal)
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
