#include "platform/x11_rules/capture_gate.h"

#include <gtest/gtest.h>

namespace mirvane::x11_rules {
namespace {

using Millis = CaptureGate::Millis;

TEST(CaptureGateTest, GrabsOnlyWhileWantedUnlockedAndTheEngineKeepsUp) {
  CaptureGate gate;
  EXPECT_FALSE(gate.should_grab(Millis{0})) << "not wanted";
  gate.set_wanted(true);
  EXPECT_TRUE(gate.should_grab(Millis{0}));
  gate.set_locked(true);
  EXPECT_FALSE(gate.should_grab(Millis{0})) << "the screen is locked";
  gate.set_locked(false);

  // Idle for a long time is no stall: nothing was handed over.
  EXPECT_TRUE(gate.should_grab(Millis{60000}));
  gate.on_posted(Millis{60000});
  gate.on_posted(Millis{60500});
  EXPECT_TRUE(gate.should_grab(Millis{60999})) << "busy for less than the limit";
  gate.on_handled(Millis{60999});
  EXPECT_TRUE(gate.should_grab(Millis{61998})) << "progress since: one key handled";
  EXPECT_FALSE(gate.should_grab(Millis{61999})) << "one key left unhandled for the limit: stalled";
  gate.on_handled(Millis{65000});
  EXPECT_TRUE(gate.should_grab(Millis{65000})) << "caught up";
}

TEST(CaptureGateTest, GrabsPhysicalSlaveKeyboardsOnly) {
  EXPECT_TRUE(is_physical_keyboard("Xvfb keyboard", true));
  EXPECT_TRUE(is_physical_keyboard("AT Translated Set 2 keyboard", true));
  EXPECT_TRUE(is_physical_keyboard("xwayland-keyboard", true));
  EXPECT_FALSE(is_physical_keyboard("Virtual core XTEST keyboard", true)) << "our own keys come through it";
  EXPECT_FALSE(is_physical_keyboard("Virtual core keyboard", false)) << "the master";
}

}  // namespace
}  // namespace mirvane::x11_rules
