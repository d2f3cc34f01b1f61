#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/typing_engine.h"
#include "monitor/keyboard_layout.h"
#include "platform/sim/sim_desktop.h"
#include "settings/shaper_manager.h"

namespace mirvane {

using Keys = std::vector<std::string>;

// The engine wired as at start-up, with the real continuous-typing profile, running in front of
// a target window whose layout is Hebrew.
struct DesktopRig {
  SimDesktop desk;
  Settings settings;
  ShaperSlots shapers;
  AppLists lists;
  KeyboardLayoutState layouts;
  ShaperManager shaper_manager{settings, shapers, MIRVANE_SOURCE_DIR "/data"};
  TypingEngine engine{desk.hook(), desk.hook(), desk.mouse(), desk.clock(),
                      settings,    shapers,           lists,       layouts};

  explicit DesktopRig(bool interceptor = false) : interceptor_(interceptor) {
    shaper_manager.build_initial();
    engine.start_mouse_press_listen();
    engine.hook_combination_keys();
    engine.running_status = true;
    desk.window("photoshop");
    desk.layout(0x40d);
    tick();
  }
  ~DesktopRig() { desk.stop(); }

  // What a watchdog tick decides for the engine: the layout, the verdict and the remapping.
  void tick() {
    layouts.current_keyboard_layout.set(check_keyboard_layout(desk.desktop()));
    const auto front = desk.desktop().front();
    const bool verdict = is_right_to_left_layout(*layouts.current_keyboard_layout.get()) && front &&
                         front->title.find("photoshop") != std::string::npos;
    engine.to_interact = verdict;
    if (verdict && interceptor_ && !engine.remap_keys_status) engine.remap_keys();
    if (!verdict && engine.remap_keys_status) engine.unremap_keys();
  }

  void type(std::u32string_view text) { desk.type(text); }
  // Each key (a combination or one character) `every` after the previous one, on the virtual
  // clock, whatever is still pending; then time until everything has landed.
  void burst(const std::vector<std::string>& keys, Clock::Millis every) {
    for (const std::string& k : keys) {
      desk.hook().user_combo(k);
      desk.advance(every);
    }
    desk.settle();
  }
  void key(std::string_view combo) {
    desk.key(combo);
    desk.settle();
  }
  std::u32string text() { return desk.show().text; }
  std::pair<std::size_t, std::size_t> caret() {
    const auto s = desk.show();
    return {s.line, s.column};
  }
  Keys engine_keys() { return desk.desktop().trace_keys(TraceSource::engine); }

 private:
  bool interceptor_;
};

}  // namespace mirvane
