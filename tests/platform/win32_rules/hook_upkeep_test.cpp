/*
 * Replays scripts of events against HookUpkeep and InputDesktopWatch and compares what their
 * checks answer. HookUpkeep is told what the hook saw as it happens, while the system's view of
 * user input reaches it only as an argument of the next check.
 */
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
  // In the row with the probe never seen, the probe sent at 2000 is still awaited at 2500 and
  // given up at 3000; the reinstall settles the doubt, so 5000 answers none.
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
  };
  for (const Case& c : cases) {
    HookUpkeep upkeep;
    bool user = false;
    std::vector<Step> steps;
    for (const std::string& e : c.events) {
      // Only sets a flag for the next check, which clears it, so input counts for one check.
      if (e == "user") user = true;
      else if (e == "key") upkeep.on_hook_event(false);
      else if (e == "probe") upkeep.on_hook_event(true);
      else if (e == "wake") upkeep.on_wake();
      else {
        // Any string not matched above is taken as a check: 6 is the length of "check ", so "check
        // 2000" gives 2000.
        steps.push_back(upkeep.on_check(static_cast<std::uint32_t>(std::stoul(e.substr(6))), user));
        user = false;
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
