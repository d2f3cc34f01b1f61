/*
 * Feeds notifications to TrayIconEvents and compares the action for each one. With version 4 a
 * button-up yields none, because a second event for the same click carries the action; without it
 * the button-up acts itself.
 */
#include "platform/win32_rules/tray_icon_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::win32_rules {
namespace {

using A = TrayIconAction;

TEST(TrayIconEventsTest, EachGestureRunsOneActionWithAndWithoutVersion4) {
  struct Event {
    std::uint32_t event, time;
  };
  struct Case {
    const char* what;
    bool version4;
    std::vector<Event> events;
    std::vector<A> actions;
  };
  // Enter at 1010 comes 10 after the first and is dropped as its repeat; at 3000 it counts as a
  // new press.
  const Case cases[] = {
      {"v4 right click", true, {{kWmRButtonUp, 0}, {kWmContextMenu, 0}}, {A::none, A::menu}},
      {"v4 left click", true, {{kWmLButtonUp, 0}, {kNinSelect, 0}}, {A::none, A::default_entry}},
      {"v4 menu key", true, {{kWmContextMenu, 0}}, {A::menu}},
      {"v4 Enter, reported twice", true, {{kNinKeySelect, 1000}, {kNinKeySelect, 1010}}, {A::default_entry, A::none}},
      {"v4 Enter pressed twice", true, {{kNinKeySelect, 1000}, {kNinKeySelect, 3000}},
       {A::default_entry, A::default_entry}},
      {"old right click", false, {{kWmRButtonUp, 0}}, {A::menu}},
      {"old left click", false, {{kWmLButtonUp, 0}}, {A::default_entry}},
  };
  for (const Case& c : cases) {
    // Shared by the events of one row, since spotting a repeat depends on the event before.
    TrayIconEvents events;
    std::vector<A> actions;
    for (const Event& e : c.events) actions.push_back(events.on_event(c.version4, e.event, e.time));
    EXPECT_EQ(actions, c.actions) << c.what;
  }
}

}  // namespace
}  // namespace mirvane::win32_rules
