#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/engine_fakes.h"
#include "engine/typing_engine.h"
#include "monitor/keyboard_layout.h"
#include "platform/sim/sim_clock.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "text/shaper_slots.h"

namespace mirvane::testing {

// An engine on recording fakes and virtual time, wired as at start-up, running and interacting.
// The test's thread plays the hook thread: it calls on_press directly.
struct EngineRig {
  SimClock clock;
  RecordingHook hook;
  FakeMouse mouse;
  Settings settings;
  ShaperSlots shapers;
  AppLists lists;
  KeyboardLayoutState layouts;
  TypingEngine engine{hook, hook, mouse, clock, settings, shapers, lists, layouts};

  EngineRig() {
    shapers.arabic_reshaper_continuous_writing.store(std::make_shared<MiniShaper>());
    engine.start_mouse_press_listen();
    engine.hook_combination_keys();
    engine.running_status = true;
    engine.to_interact = true;
  }

  // One key-down, then time enough for its queued corrections to be sent.
  void press(const std::string& name) {
    engine.on_press(hook.event(name));
    clock.sleep_for(Clock::Millis(100));
  }
  void press(std::initializer_list<const char*> names) {
    for (const char* name : names) press(name);
  }
  TypingState state() { return engine.snapshot().state; }
};

}  // namespace mirvane::testing
