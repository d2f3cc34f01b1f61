#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/platform_error.h"
#include "platform/sim/sim_desktop.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using namespace std::chrono_literals;

TEST(SimKeysTest, CombinationsParseIntoModifiersAndKey) {
  struct Case {
    const char* combo;
    Modifiers mods;
    const char* key;
  };
  // The plus sign is both separator and key: "ctrl++" is Ctrl with "+", and a lone "+" is the key
  // itself. The Arabic pair is two characters but one key name.
  for (const Case& c : {Case{"ctrl+shift+left", {true, true, false}, "left"}, Case{"alt_l+e", {false, false, true}, "e"},
                        Case{"+", {}, "+"}, Case{"ctrl++", {true, false, false}, "+"}, Case{"لا", {}, "لا"}}) {
    const auto [mods, key] = parse_combo(c.combo);
    EXPECT_EQ(mods, c.mods) << c.combo;
    EXPECT_EQ(key, c.key) << c.combo;
  }
  // A combination needs exactly one key at its end, and what precedes it must be modifiers, so
  // "a+b" is rejected although both parts are keys.
  for (const char* bad : {"", "ctrl+", "a+b", "ctrl+x+y"}) EXPECT_THROW(parse_combo(bad), std::invalid_argument) << bad;
  // When the key is itself one of the modifiers, it is written once instead of as
  // "ctrl+shift+shift".
  EXPECT_EQ(combo_text({true, true, false}, "shift"), "ctrl+shift");
  EXPECT_EQ(combo_text({false, true, true}, "e"), "shift+alt+e");
}

// A desktop with a target window and a key-down handler that notes each report as
// "name" and what the window showed when it was handled.
class SimKeyboardTest : public ::testing::Test {
 protected:
  SimKeyboardTest() {
    sim.window("Editor");
    sim.hook().subscribe_key_down([this](const KeyEvent& e) {
      notes.push_back(key_event_name(e) + (e.ctrl() ? "(ctrl)" : "") + "|" + front_text());
      origins.push_back(e.origin);
    });
  }
  std::string front_text() { return u32_to_utf8(sim.desktop().front()->text); }
  std::vector<std::string> user_keys() { return sim.desktop().trace_keys(TraceSource::user); }

  SimDesktop sim;
  std::vector<std::string> notes;
  std::vector<KeyOrigin> origins;
};

TEST_F(SimKeyboardTest, UserKeyReachesWindowThenHandlersThenHotkey) {
  sim.hook().bind_hotkey("ctrl+a", [this] { notes.push_back("hotkey|" + front_text()); });
  sim.key("x");
  sim.key("ctrl+a");
  EXPECT_EQ(notes, (std::vector<std::string>{"x|x", "ctrl|x", "a(ctrl)|x", "hotkey|x"}));
  EXPECT_EQ(user_keys(), (std::vector<std::string>{"x", "ctrl", "ctrl+a"}));
  EXPECT_EQ(origins, std::vector<KeyOrigin>(3, KeyOrigin::Physical));
}

TEST_F(SimKeyboardTest, HotkeyFiresOnTheKeyThatCompletesItsCombination) {
  int fired = 0;
  sim.hook().bind_hotkey("ctrl+shift+alt", [&] { ++fired; });
  // One counter serves both hotkeys, 1 for the first and 10 for the second, so the total of 12
  // means two of one and one of the other.
  sim.hook().bind_hotkey("ctrl+shift+left", [&] { fired += 10; });
  sim.key("ctrl+shift");
  EXPECT_EQ(fired, 0);
  sim.key("ctrl+shift+alt");
  EXPECT_EQ(fired, 1);
  // Any key of the combination may be the last: here Shift and Alt are already down and Ctrl
  // completes it.
  sim.hook().user_key_down("ctrl", Modifiers{false, true, true});  // Ctrl last, Shift and Alt held
  EXPECT_EQ(fired, 2);
  sim.key("ctrl+left");
  sim.key("ctrl+shift+left");
  EXPECT_EQ(fired, 12);
}

TEST_F(SimKeyboardTest, InterceptedKeyReachesNoWindowAndOnlyItsHandler) {
  int intercepted = 0;
  sim.key("a");
  sim.key("b");
  const auto handle = sim.hook().intercept_key("backspace", [&](const KeyEvent& e) {
    ++intercepted;
    EXPECT_TRUE(e.ctrl());
    EXPECT_EQ(e.key, Key::Backspace);
    sim.hook().tap("backspace");  // the engine's own Backspace is not intercepted again
  });
  sim.key("ctrl+backspace");
  EXPECT_EQ(intercepted, 1);
  EXPECT_EQ(front_text(), "a");
  EXPECT_EQ(user_keys(), (std::vector<std::string>{"a", "b", "ctrl"}));
  EXPECT_EQ(notes.back(), "ctrl|ab");

  sim.hook().release_hook(handle);
  EXPECT_THROW(sim.hook().release_hook(handle), PlatformError);
  sim.key("backspace");
  EXPECT_EQ(intercepted, 1);
  EXPECT_EQ(front_text(), "");
  EXPECT_EQ(notes.back(), "backspace|");
}

TEST_F(SimKeyboardTest, SwappedKeyArrivesAsItsTargetUnreported) {
  sim.hook().swap_key("home", "end");
  sim.hook().swap_key("end", "home");
  sim.type(U"abc", [] {});
  notes.clear();
  // Held modifiers carry over: Shift+End arrives as Shift+Home and moves the caret to column 0,
  // and the trace shows the target key, not the pressed one.
  sim.key("shift+end");
  EXPECT_EQ(sim.desktop().front()->column, 0u);
  sim.key("home");
  EXPECT_EQ(sim.desktop().front()->column, 3u);
  sim.hook().tap("home");  // swaps act on physical keys only
  EXPECT_EQ(sim.desktop().front()->column, 0u);
  // Shift is reported as usual, but neither swapped key is, so code listening for key-downs does
  // not learn of them.
  EXPECT_EQ(notes, (std::vector<std::string>{"shift|abc"}));
  EXPECT_EQ(user_keys(), (std::vector<std::string>{"a", "b", "c", "shift", "shift+home", "end"}));
  EXPECT_EQ(sim.hook().installed(), (std::vector<std::string>{"home>end", "end>home"}));
}

TEST_F(SimKeyboardTest, EngineKeysAndTextAreNeverReported) {
  sim.hook().intercept_key("left", [](const KeyEvent&) {});
  sim.hook().tap("ש");
  sim.hook().tap("left");
  sim.hook().type_text(U"ab\n");
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(front_text(), "ab\nש");
  EXPECT_EQ(sim.desktop().trace_lines(),
            (std::vector<std::string>{R"({"from": "engine", "key": "ש"})", R"({"from": "engine", "key": "left"})",
                                      R"({"from": "engine", "text": "ab\n"})"}));
}

// The line macro sent from a hotkey handler: Shift+Home; Alt+E, Down, Enter; End; Enter;
// Alt+E, Down, Enter. Twelve key-downs, ten of them reported, all after the handler returns.
TEST_F(SimKeyboardTest, MacroKeyDownsAreReportedAfterTheHandlerExceptAltPresses) {
  KeySteps steps;
  auto tap = [&](const char* key) {
    steps.press(key);
    steps.release(key);
  };
  steps.hold_down("shift");
  tap("home");
  steps.hold_up("shift");
  for (int round = 0; round < 2; ++round) {
    steps.hold_down("alt_l");
    tap("e");
    steps.hold_up("alt_l");
    tap("down");
    tap("enter");
    if (round == 0) {
      tap("end");
      tap("enter");
    }
  }
  std::size_t reports_during_handler = 0;
  sim.hook().bind_hotkey("ctrl+shift+left", [&] {
    notes.clear();
    origins.clear();
    sim.hook().send(steps);
    reports_during_handler = notes.size();
  });
  sim.key("ctrl+shift+left");
  EXPECT_EQ(reports_during_handler, 0u);
  std::vector<std::string> names;
  for (const auto& n : notes) names.push_back(n.substr(0, n.find('|')));
  EXPECT_EQ(names, (std::vector<std::string>{"shift", "home", "e", "down", "enter", "end", "enter", "e", "down",
                                             "enter"}));
  EXPECT_EQ(origins, std::vector<KeyOrigin>(10, KeyOrigin::Macro));
  EXPECT_EQ(sim.desktop().trace_keys(TraceSource::macro),
            (std::vector<std::string>{"shift+home", "alt+e", "down", "enter", "end", "enter", "alt+e", "down",
                                      "enter"}));
}

TEST_F(SimKeyboardTest, MacroCharacterWithoutModifiersIsNotReported) {
  KeySteps steps;
  steps.press_chars(U"\uFEFB");
  steps.release_chars(U"\uFEFB");
  steps.hold_down("shift");
  steps.press("a");
  steps.hold_up("shift");
  sim.hook().send(steps);
  EXPECT_EQ(front_text(), "\uFEFBa");
  EXPECT_EQ(notes, (std::vector<std::string>{"shift|\uFEFB", "a|\uFEFBa"}));
}

// A send that fails leaves no macro modifier held for the keys after it.
TEST_F(SimKeyboardTest, AFailedSendLetsGoOfItsModifiers) {
  KeySteps shifted_home;
  shifted_home.hold_down("shift");
  shifted_home.press("home");
  shifted_home.hold_up("shift");
  sim.hook().set_macro_fault(SimFault{1});
  EXPECT_THROW(sim.hook().send(shifted_home), PlatformError);
  sim.hook().set_macro_fault(std::nullopt);
  KeySteps down;
  down.press("down");
  sim.hook().send(down);
  EXPECT_EQ(sim.desktop().trace_keys(TraceSource::macro), (std::vector<std::string>{"down"}));
}

TEST_F(SimKeyboardTest, ReportsFromAnotherThreadWaitForTheRunningHandler) {
  sim.hook().intercept_key("f9", [&](const KeyEvent&) {
    // The worker's macro key is reported while this handler sleeps, so it is queued.
    sim.clock().spawn("worker", [&] {
      KeySteps down;
      down.press("down");
      sim.hook().send(down);
    });
    sim.clock().sleep_for(10ms);
    notes.push_back("f9 done");
  });
  sim.key("f9");
  EXPECT_EQ(notes, (std::vector<std::string>{"f9 done", "down|"}));
}

TEST_F(SimKeyboardTest, InjectionFaultsFailOrStopHalfway) {
  sim.hook().set_injection_fault(SimFault{1, 1});
  sim.hook().tap("a");
  EXPECT_THROW(sim.hook().tap("b"), PlatformError);
  sim.hook().tap("c");
  EXPECT_EQ(front_text(), "ac");

  sim.hook().set_injection_fault(SimFault{0, -1, true});
  EXPECT_THROW(sim.hook().type_text(U"1234"), PlatformError);
  EXPECT_THROW(sim.hook().tap("x"), PlatformError);
  EXPECT_EQ(front_text(), "ac12x");
  sim.hook().set_injection_fault(std::nullopt);

  sim.hook().set_macro_fault(SimFault{});
  KeySteps down;
  down.press("down");
  EXPECT_THROW(sim.hook().send(down), PlatformError);
  EXPECT_TRUE(notes.empty());
}

TEST_F(SimKeyboardTest, InstallFaultLeavesEarlierHooksInstalled) {
  sim.hook().set_install_fault(SimFault{1});
  const auto first = sim.hook().intercept_key("backspace", [](const KeyEvent&) {});
  EXPECT_THROW(sim.hook().swap_key("home", "end"), PlatformError);
  EXPECT_EQ(sim.hook().installed(), (std::vector<std::string>{"backspace"}));
  sim.hook().release_hook(first);
  EXPECT_TRUE(sim.hook().installed().empty());
}

}  // namespace
}  // namespace mirvane
