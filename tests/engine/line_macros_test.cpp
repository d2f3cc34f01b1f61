#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_rig.h"
#include "support/log_capture.h"

namespace mirvane::testing {
namespace {

using Trace = std::vector<std::string>;

// Key-downs a macro sent, other than its Alt presses.
int key_downs_without_alt(const Trace& trace) {
  return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const std::string& e) {
    return e.rfind("press:", 0) == 0 || e == "hold:shift";
  }));
}

TEST(LineMacros, DoNothingWhileStopped) {
  EngineRig rig;
  rig.engine.running_status = false;
  rig.engine.special_enter();
  rig.engine.special_delete();
  EXPECT_TRUE(rig.hook.trace().empty());
  EXPECT_FALSE(rig.engine.running_status);
}

TEST(LineMacros, SkipWindowMatchesTheMacroUnderARightToLeftLayout) {
  struct Case {
    const char* what;
    void (TypingEngine::*macro)();
    std::optional<std::string> layout;
    int window;
  };
  // The keys sent are the same under each layout, 10 for enter and 13 for delete; only the window
  // depends on it, and an unknown layout gets none.
  const Case cases[] = {
      {"enter, hebrew", &TypingEngine::special_enter, "0x40d", 10},
      {"delete, arabic", &TypingEngine::special_delete, "0x401", 13},
      {"enter, english: no window", &TypingEngine::special_enter, "0x409", 0},
      {"delete, layout unknown: no window", &TypingEngine::special_delete, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig;
    rig.layouts.current_keyboard_layout.set(c.layout);
    // Leaves a saved line and an open run behind, so the zero checks below show a real reset.
    rig.press({"\u0628", "1", "enter", "a"});
    rig.hook.take_trace();
    const auto start = rig.clock.now();
    (rig.engine.*c.macro)();
    const Trace sent = rig.hook.take_trace();
    const TypingState s = rig.state();
    // The counter restarts at 0 and corrections resume once it has passed max_counter, so the
    // window equals the number of keys to let through.
    EXPECT_EQ(s.max_counter, c.window);
    EXPECT_EQ(s.counter, 0);
    EXPECT_TRUE(s.buffer.empty());
    EXPECT_TRUE(s.line_history.empty());
    EXPECT_FALSE(s.on_post_enter_line);
    EXPECT_EQ(s.numbers_counter + s.non_right_to_left_counter + s.chars_on_new_line, 0);
    EXPECT_TRUE(rig.engine.running_status);
    const int sent_keys = key_downs_without_alt(sent);
    EXPECT_EQ(sent_keys, c.macro == &TypingEngine::special_enter ? 10 : 13);
    // Waits of 0.2 s: one before the keys and one after each group.
    EXPECT_EQ((rig.clock.now() - start).count(), c.macro == &TypingEngine::special_enter ? 6 * 200 : 9 * 200);
  }
}

TEST(LineMacros, KeysDuringTheSkipWindowAreOnlyCounted) {
  EngineRig rig;
  rig.layouts.current_keyboard_layout.set(std::string("0x40d"));
  rig.engine.special_delete();
  rig.hook.take_trace();
  // Keys 1 to 13 fill the window; the 14th is the first to be corrected. A bound off by one would
  // show as a left in the loop or none after it.
  for (int i = 0; i < 13; ++i) rig.press("\u05e9");
  EXPECT_TRUE(rig.hook.trace().empty());
  EXPECT_EQ(rig.state().counter, 13);
  rig.press("\u05e9");
  EXPECT_EQ(rig.hook.trace(), Trace{"left"});
}

TEST(LineMacros, EngineIgnoresKeysWhileAMacroRuns) {
  EngineRig rig;
  bool running_seen = false;
  // The macro waits on the clock; a key arriving from another thread meanwhile is not handled.
  rig.clock.spawn("typist", [&] {
    rig.clock.sleep_for(Clock::Millis(300));
    running_seen = rig.engine.running_status;
    rig.engine.on_press(rig.hook.event("\u05e9"));
  });
  rig.engine.special_enter();
  rig.clock.sleep_for(Clock::Millis(100));
  EXPECT_FALSE(running_seen);
  const Trace sent = rig.hook.trace();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "left"), 0);
}

TEST(InputResets, ClickClearsTheWordOnlyWhileRunning) {
  EngineRig rig;
  rig.press({"\u0628", "enter", "\u0628", "1"});
  LogCapture log(LogLevel::Debug);
  rig.engine.running_status = false;
  rig.mouse.handler(10, 10, 1, true);
  EXPECT_EQ(rig.state().numbers_counter, 1);
  EXPECT_EQ(rig.state().buffer, U"");  // the digit emptied it
  EXPECT_TRUE(log.messages().empty());

  rig.engine.running_status = true;
  rig.press({"1", "2"});
  log.clear();
  rig.mouse.handler(10, 10, 1, true);
  rig.mouse.handler(10, 10, 1, false);
  EXPECT_EQ(rig.state().numbers_counter, 0);
  rig.hook.take_trace();
  rig.press("\u0628");  // no open digit run left to close
  EXPECT_EQ(rig.hook.take_trace(), (Trace{"backspace", "text:\ufe8f", "left"}));
  rig.mouse.handler(10, 10, 1, true);
  EXPECT_TRUE(rig.state().buffer.empty());
  EXPECT_EQ(rig.state().line_history.size(), 1u);  // the line history is kept
  log.clear();
  rig.mouse.handler(10, 10, 1, true);
  rig.mouse.handler(10, 10, 1, false);
  EXPECT_EQ(log.messages(), (Trace{"Clear buffer after mouse click", "Clear buffer after mouse click"}));
}

TEST(InputResets, CtrlAClearsTheWordEvenWhileStopped) {
  EngineRig rig;
  LogCapture log(LogLevel::Debug);
  rig.press("\u0628");
  rig.engine.running_status = false;
  rig.hook.hotkeys.at("ctrl+a")();
  EXPECT_TRUE(rig.state().buffer.empty());
  EXPECT_TRUE(log.contains("Cleared buffer after pressing ctrl+a"));
}

TEST(InputResets, StartStopHotkeyRunsTheInjectedHandler) {
  EngineRig rig;
  int calls = 0;
  // The hotkey is registered when the rig is built, before a handler exists, so the handler has to
  // be looked up at each press and may be empty.
  rig.hook.hotkeys.at("ctrl+shift+alt")();  // no handler yet: nothing happens
  rig.engine.set_start_stop_handler([&] { ++calls; });
  rig.hook.hotkeys.at("ctrl+shift+alt")();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rig.hook.hotkeys.count("ctrl+shift+left"), 1u);
  EXPECT_EQ(rig.hook.hotkeys.count("ctrl+shift+right"), 1u);
}

}  // namespace
}  // namespace mirvane::testing
