#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using Trace = std::vector<std::string>;

// A physical Backspace while the interception is installed.
void intercepted_backspace(EngineRig& rig) {
  rig.hook.intercepted(rig.hook.event("backspace"));
  rig.clock.sleep_for(Clock::Millis(100));
}

TEST(BackspaceInterceptor, RemapInstallsAndUnremapReleasesAllThree) {
  EngineRig rig;
  rig.engine.remap_keys();
  EXPECT_TRUE(rig.engine.remap_keys_status);
  EXPECT_EQ(rig.hook.installed, (Trace{"intercept:backspace", "swap:home>end", "swap:end>home"}));
  rig.engine.unremap_keys();
  EXPECT_FALSE(rig.engine.remap_keys_status);
  EXPECT_EQ(rig.hook.released, (std::vector<KeyInput::Handle>{1, 2, 3}));

  // Nothing installed: only the flag is cleared.
  rig.engine.unremap_keys();
  EXPECT_EQ(rig.hook.released.size(), 3u);
  EXPECT_FALSE(rig.engine.remap_keys_status);
}

TEST(BackspaceInterceptor, FailedInstallLeavesNothingInstalled) {
  EngineRig rig;
  LogCapture log;
  rig.hook.fail_swap = true;
  rig.engine.remap_keys();
  EXPECT_FALSE(rig.engine.remap_keys_status);
  EXPECT_EQ(rig.hook.released, (std::vector<KeyInput::Handle>{1}));
  EXPECT_EQ(log.messages(), Trace{"Failed to remap keys, Error: swap refused"});

  rig.hook.fail_swap = false;
  rig.engine.remap_keys();
  EXPECT_TRUE(rig.engine.remap_keys_status);
}

TEST(BackspaceInterceptor, FailedRemovalKeepsTheStatusForTheNextTry) {
  EngineRig rig;
  LogCapture log;
  rig.engine.remap_keys();
  rig.hook.fail_release = true;
  rig.engine.unremap_keys();
  // The status must stay true, since a false one would make the next unremap_keys() skip the hooks
  // that are still installed.
  EXPECT_TRUE(rig.engine.remap_keys_status);
  EXPECT_EQ(log.messages(), Trace{"Failed to UNremap keys, Error: release refused"});
  rig.hook.fail_release = false;
  rig.engine.unremap_keys();
  EXPECT_FALSE(rig.engine.remap_keys_status);
  EXPECT_EQ(rig.hook.released.size(), 3u);
}

TEST(BackspaceInterceptor, InstallOnlyWhileRunningAndStopRemoves) {
  EngineRig rig;
  rig.engine.running_status = false;
  EXPECT_FALSE(rig.engine.remap_keys_if_running());
  EXPECT_TRUE(rig.hook.installed.empty());
  rig.engine.running_status = true;
  EXPECT_TRUE(rig.engine.remap_keys_if_running());
  rig.engine.stop_and_unremap_keys();
  EXPECT_FALSE(rig.engine.running_status);
  EXPECT_FALSE(rig.engine.remap_keys_status);
}

TEST(BackspaceInterceptor, DeletesTheLastCharacterTyped) {
  EngineRig rig;
  LogCapture log(LogLevel::Debug);
  rig.engine.remap_keys();
  rig.press({"\u05e9", "\u05dc"});
  rig.hook.take_trace();
  intercepted_backspace(rig);
  EXPECT_EQ(rig.hook.trace(), (Trace{"right", "backspace"}));
  EXPECT_TRUE(log.contains("I fixed your backspace (remap handler)"));
  EXPECT_EQ(rig.state().chars_on_new_line, 1);
}

TEST(BackspaceInterceptor, PassesThroughWhileStoppedOrWithCtrl) {
  EngineRig rig;
  rig.engine.remap_keys();
  rig.engine.running_status = false;
  intercepted_backspace(rig);
  rig.engine.running_status = true;
  rig.hook.ctrl_held = true;
  intercepted_backspace(rig);
  // One plain Backspace for each press: the first passes because the engine is stopped, the second
  // because Ctrl is held.
  EXPECT_EQ(rig.hook.trace(), (Trace{"backspace", "backspace"}));
}

TEST(BackspaceInterceptor, SwallowedDuringInjectionGoUpAndSkipWindow) {
  EngineRig rig;
  rig.engine.remap_keys();
  rig.layouts.current_keyboard_layout.set(std::string("0x40d"));

  rig.engine.on_press(rig.hook.event("\u05e9"));  // queues Left
  rig.clock.sleep_for(Clock::Millis(10));   // inside its lead-in
  ASSERT_TRUE(rig.engine.injecting());
  rig.hook.intercepted(rig.hook.event("backspace"));
  rig.clock.sleep_for(Clock::Millis(100));
  EXPECT_EQ(rig.hook.take_trace(), Trace{"left"});

  rig.press("enter");
  rig.hook.take_trace();
  rig.hook.intercepted(rig.hook.event("backspace"));  // line return: no Backspace reaches the window
  EXPECT_TRUE(rig.engine.go_up_in_progress());
  rig.hook.intercepted(rig.hook.event("backspace"));
  rig.clock.sleep_for(Clock::Millis(500));
  EXPECT_EQ(rig.hook.take_trace(), (Trace{"up", "home"}));
  EXPECT_EQ(rig.state().chars_on_new_line, 1);

  rig.engine.special_enter();
  rig.hook.take_trace();
  intercepted_backspace(rig);
  EXPECT_TRUE(rig.hook.trace().empty());
}

}  // namespace
}  // namespace mirvane::testing
