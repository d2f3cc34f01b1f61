#include "platform/win32_rules/hook_upkeep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvane::win32_rules {
namespace {

using Step = HookUpkeep::Step;

TEST(HookUpkeepTest, ProbesOnlyWhenInDoubtAndReinstallsWhenTheProbeIsNotSeen) {
  // Each event: "user" (the system saw input), "key" (the hook saw an event), "probe" (the hook
  // saw its probe), "wake", or a check at a time ("check 2000").
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<Step> steps;  // one per check
  };
  const Case cases[] = {
      {"idle: nothing is sent", {"check 2000", "check 4000"}, {Step::none, Step::none}},
      {"the hook sees what the user types", {"user", "key", "check 2000"}, {Step::none}},
      {"input the hook did not see, then the probe seen",
       {"user", "check 2000", "probe", "check 3000", "check 4000"},
       {Step::send_probe, Step::none, Step::none}},
      {"the probe never seen: reinstalled once the deadline has passed",
       {"user", "check 2000", "check 2500", "check 3000", "check 5000"},
       {Step::send_probe, Step::none, Step::reinstall, Step::none}},
      {"woken: probed even without input", {"wake", "check 2000"}, {Step::send_probe}},
      {"reinstalled, then the user types and the hook sees it",
       {"user", "check 2000", "check 3000", "user", "key", "check 5000"},
       {Step::send_probe, Step::reinstall, Step::none}},
      // An elevated window or the secure desktop has the input: the hook cannot see it, and a
      // probe would not arrive.
      {"typing into an elevated window is no doubt", {"user", "away", "check 2000", "user", "away", "check 6000"},
       {Step::none, Step::none}},
      {"a probe out when the input goes away is not waited for",
       {"user", "check 2000", "away", "check 4000", "check 7000"},
       {Step::send_probe, Step::none, Step::none}},
      {"woken while away: probed once it is back", {"wake", "away", "check 2000", "check 4000"},
       {Step::none, Step::send_probe}},
  };
  for (const Case& c : cases) {
    HookUpkeep upkeep;
    bool user = false, away = false;
    std::vector<Step> steps;
    for (const std::string& e : c.events) {
      if (e == "user") user = true;
      else if (e == "away") away = true;
      else if (e == "key") upkeep.on_hook_event(false);
      else if (e == "probe") upkeep.on_hook_event(true);
      else if (e == "wake") upkeep.on_wake();
      else {
        steps.push_back(upkeep.on_check(static_cast<std::uint32_t>(std::stoul(e.substr(6))), user, !away));
        user = away = false;
      }
    }
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

// Only a change from false to true answers true; a first true or a repeated one does not.
TEST(InputDesktopWatchTest, ReadsTheKeyStateAfreshWhenTheInputComesBack) {
  InputDesktopWatch watch;
  EXPECT_FALSE(watch.on_check(true));
  EXPECT_FALSE(watch.on_check(false)) << "on the secure desktop: nothing to read";
  EXPECT_FALSE(watch.on_check(false));
  EXPECT_TRUE(watch.on_check(true)) << "back from it";
  EXPECT_FALSE(watch.on_check(true));
}

}  // namespace
}  // namespace mirvane::win32_rules
