/*
 * Feeds AltGrPairing sequences of key events and checks, after the last one, whether it takes the
 * left Ctrl for a part of AltGr. For that, the right Alt must go down directly after the left Ctrl
 * and with the same time; releasing the Ctrl ends the pairing.
 */
#include "platform/win32_rules/altgr_pairing.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::win32_rules {
namespace {

struct Event {
  std::uint32_t vk;
  bool down;
  // Times 100 and 100 make a pair, 100 and 140 do not.
  std::uint32_t time;
};

TEST(AltGrPairingTest, OnlyTheLeftCtrlThatComesWithTheRightAltAtTheSameTimeIsAltGrs) {
  constexpr std::uint32_t kA = 0x41, kShift = kVkLeftShift;
  struct Case {
    const char* what;
    std::vector<Event> events;
    bool altgr;
  };
  // In the row with a key between, all times are 100, so the order alone rules out the pair. In
  // the last row the Ctrl pressed at 400 must not inherit the pairing made at 100.
  const Case cases[] = {
      {"AltGr", {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}}, true},
      {"AltGr, then a character", {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}, {kA, true, 180}}, true},
      {"Shift+AltGr", {{kShift, true, 50}, {kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}}, true},
      {"AltGr held: auto-repeats",
       {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}, {kVkLeftCtrl, true, 600}, {kVkRightAlt, true, 600}},
       true},
      {"AltGr released", {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}, {kVkLeftCtrl, false, 300}}, false},
      {"the user's Ctrl, then the right Alt later", {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 140}}, false},
      {"the user's Ctrl, a key between", {{kVkLeftCtrl, true, 100}, {kA, true, 100}, {kVkRightAlt, true, 100}}, false},
      {"the user's Ctrl alone", {{kVkLeftCtrl, true, 100}}, false},
      {"AltGr released, then the user's Ctrl",
       {{kVkLeftCtrl, true, 100}, {kVkRightAlt, true, 100}, {kVkRightAlt, false, 200}, {kVkLeftCtrl, false, 200},
        {kVkLeftCtrl, true, 400}},
       false},
  };
  for (const Case& c : cases) {
    // New for each row, since the pairing carries over from one event to the next.
    AltGrPairing pairing;
    for (const Event& e : c.events) pairing.on_key(e.vk, e.down, e.time);
    EXPECT_EQ(pairing.left_ctrl_is_altgr(), c.altgr) << c.what;
  }
}

}  // namespace
}  // namespace mirvane::win32_rules
