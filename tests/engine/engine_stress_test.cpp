#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_fakes.h"
#include "engine/typing_engine.h"
#include "base/system_clock.h"
#include "settings/shaper_manager.h"

namespace mirvane::testing {
namespace {

// Every thread that touches the engine at once, on real time and real threads, so the thread
// sanitizer sees the interleavings: keys and interceptions on a hook thread, clicks, start/stop
// toggles, watchdog-like ticks (verdict, remapping, layout, list and shaper replacement) and
// actions queued from elsewhere. Bounded by counts; it asserts the state stays coherent.
TEST(EngineStress, KeysClicksTogglesTicksAndActionsTogether) {
  SystemClock clock;
  RecordingHook hook;
  FakeMouse mouse;
  Settings settings;
  ShaperSlots shapers;
  AppLists lists;
  KeyboardLayoutState layouts;
  ShaperManager shaper_manager(settings, shapers, MIRVANE_SOURCE_DIR "/data");
  shaper_manager.build_initial();
  std::atomic<int> toggles{0};
  std::atomic<int> actions_run{0};
  {
    TypingEngine engine(hook, hook, mouse, clock, settings, shapers, lists, layouts);
    engine.set_start_stop_handler([&] {
      toggles.fetch_add(1);
      if (engine.running_status.load()) {
        engine.stop_and_unremap_keys();
      } else {
        engine.running_status.store(true);
        engine.clear_buffer();
      }
    });
    engine.start_mouse_press_listen();
    engine.hook_combination_keys();
    engine.running_status = true;
    engine.to_interact = true;
    layouts.current_keyboard_layout.set(std::string("0x40d"));

    std::atomic<bool> typing{true};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the hook thread
      const char* keys[] = {"\u05e9", "\u0628", "\u0644", "\u0627", "1", "space", "\u0644\u0627", "(",
                            "a",      "enter",  "\u0645", "backspace", "delete", "shift", "!", "\u0780"};
      for (int i = 0; i < 4000; ++i) {
        hook.key_down(hook.event(keys[i % std::size(keys)]));
        if (i % 7 == 0) hook.fire_intercepted();
        if (i % 500 == 0) hook.hotkeys.at("ctrl+a")();
        if (i % 1000 == 0) hook.hotkeys.at("ctrl+shift+alt")();
        if (i == 2000) {
          engine.running_status = true;  // a macro while the toggles go on
          hook.hotkeys.at("ctrl+shift+right")();
        }
      }
      typing = false;
    });
    threads.emplace_back([&] {  // mouse listener
      while (typing) {
        mouse.handler(1, 2, 1, true);
        mouse.handler(1, 2, 1, false);
        std::this_thread::yield();
      }
    });
    threads.emplace_back([&] {  // UI: start/stop
      for (int i = 0; typing && i < 200; ++i) {
        hook.hotkeys.at("ctrl+shift+alt")();
        std::this_thread::yield();
      }
    });
    threads.emplace_back([&] {  // watchdog ticks
      for (int i = 0; typing; ++i) {
        const bool verdict = i % 3 != 0;
        engine.to_interact = verdict;
        if (verdict) engine.remap_keys_if_running();
        else if (engine.remap_keys_status) engine.unremap_keys();
        layouts.current_keyboard_layout.set(i % 2 ? std::optional<std::string>("0x40d") : std::nullopt);
        if (i % 50 == 0) lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
        if (i % 50 == 25) shaper_manager.rebuild_continuous_writing();
        settings.tashkeel_in_continuous_writing = i % 4 == 0;
        const TypingSnapshot snap = engine.snapshot();
        EXPECT_GE(snap.state.numbers_counter, 0);
        EXPECT_GE(snap.state.non_right_to_left_counter, 0);
        std::this_thread::yield();
      }
    });
    threads.emplace_back([&] {  // actions queued from elsewhere
      for (int i = 0; typing && i < 100; ++i) engine.enqueue_injection([&] { actions_run.fetch_add(1); });
    });
    for (auto& t : threads) t.join();
    clock.sleep_for(Clock::Millis(100));
  }  // the engine waits for its worker and go-up tasks
  EXPECT_GT(toggles.load(), 4);
  EXPECT_FALSE(hook.trace().empty());
}

}  // namespace
}  // namespace mirvane::testing
