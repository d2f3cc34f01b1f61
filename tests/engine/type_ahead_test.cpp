// Type-ahead on the simulated desktop: keys pressed while the corrections for earlier keys are
// still pending land as they do when typed slowly, and no key is ever lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/desktop_rig.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using namespace std::chrono_literals;

Keys keys_of(std::u32string_view text) {
  Keys out;
  for (const char32_t c : text) out.push_back(key_for_char(c));
  return out;
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TypeAhead, FastTypingLandsAsTypedSlowly) {
  struct Case {
    const char* what;
    std::uintptr_t layout;
    bool interceptor;
    Keys keys;
  };
  const Case cases[] = {
      {"Hebrew with digits", 0x40d, false, keys_of(U"שלום 123 עולם")},
      {"Latin then Hebrew", 0x40d, false, keys_of(U"abc שלום טוב")},
      {"Arabic", 0x401, false, keys_of(U"سلام عليكم")},
      {"intercepted Backspace", 0x40d, true, keys_of(U"שלום") + Keys{"backspace"} + keys_of(U"ם עולם")},
      {"Enter and a line-start Backspace (go-up)", 0x40d, true,
       keys_of(U"שלום") + Keys{"enter", "backspace"} + keys_of(U"טוב")},
      {"brackets and Ctrl+A", 0x40d, false, keys_of(U"(של)") + Keys{"ctrl+a"} + keys_of(U"בב")},
  };
  for (const Case& c : cases) {
    auto typed = [&](Clock::Millis every) {
      DesktopRig rig(c.interceptor);
      rig.desk.layout(c.layout);
      rig.tick();
      if (every == 0ms) {
        for (const std::string& k : c.keys) rig.key(k);
      } else {
        rig.burst(c.keys, every);
      }
      const std::size_t keys = rig.desk.desktop().trace_keys(TraceSource::user).size();
      return u32_to_utf8(rig.text()) + " | user keys: " + std::to_string(keys);
    };
    const std::string slow = typed(0ms);
    for (const auto every : {20ms, 35ms, 50ms}) {
      SCOPED_TRACE(std::string(c.what) + " every " + std::to_string(every.count()) + " ms");
      EXPECT_EQ(typed(every), slow);
    }
  }
}

TEST(TypeAhead, NoHeldKeyIsLostWhenTheEngineStopsOrTheRemappingGoes) {
  struct Case {
    const char* what;
    void (*change)(DesktopRig&);
  };
  const Case cases[] = {
      {"stop", [](DesktopRig& rig) { rig.engine.stop_and_unremap_keys(); }},
      {"remapping removed",
       [](DesktopRig& rig) {
         rig.desk.layout(0x409);
         rig.tick();
       }},
  };
  const Keys before = keys_of(U"שלו") + Keys{"backspace"};
  const Keys after = keys_of(U"ם 12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopRig rig(true);
    for (const std::string& k : before) {
      rig.desk.hook().user_combo(k);
      rig.desk.advance(20ms);
    }
    // Keys are held at this moment (the Backspace among them): the change must send them at
    // once, in order, as the user's keys, now that nothing intercepts the Backspace.
    ASSERT_TRUE(rig.engine.snapshot().injecting || rig.engine.snapshot().pending_injections > 0);
    const auto passed = rig.desk.desktop().trace_keys(TraceSource::user).size();
    ASSERT_LT(passed, before.size());
    c.change(rig);
    EXPECT_EQ(rig.desk.desktop().trace_keys(TraceSource::user), before);
    rig.burst(after, 20ms);
    EXPECT_EQ(rig.desk.desktop().trace_keys(TraceSource::user), before + after);
  }
}

TEST(TypeAhead, AStuckWorkerHoldsABoundedNumberOfKeys) {
  DesktopRig rig;
  rig.engine.enqueue_injection([&] { rig.desk.clock().sleep_for(std::chrono::hours(1)); });
  rig.desk.advance(1ms);
  std::u32string typed;
  for (std::size_t i = 0; i < KeyOutput::kMaxHeldKeys + 10; ++i) typed += static_cast<char32_t>(U'a' + i % 26);
  const Keys keys = keys_of(typed);
  for (const std::string& k : keys) rig.desk.hook().user_combo(k);
  // The key that finds the buffer full goes after all of it, at once and in order; the keys
  // after it wait for the worker again, and a stop sends them.
  const auto user_keys = [&] {
    std::string out;
    for (const auto& k : rig.desk.desktop().trace_keys(TraceSource::user)) out += k;
    return out;
  };
  EXPECT_EQ(user_keys(), u32_to_utf8(typed.substr(0, KeyOutput::kMaxHeldKeys + 1)));
  rig.engine.stop_and_unremap_keys();
  EXPECT_EQ(user_keys(), u32_to_utf8(typed));
}

}  // namespace
}  // namespace mirvane
