#include "platform/win32_rules/tray_icon_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvane::win32_rules {
namespace {

using C = TrayShellCall;

TEST(TrayIconPresenceTest, EveryCallCarriesTheTooltipFlagsAndTheIconWhenThereIsOne) {
  EXPECT_EQ(tray_icon_flags(true), kNifMessage | kNifTip | kNifShowTip | kNifIcon);
  EXPECT_EQ(tray_icon_flags(false), kNifMessage | kNifTip | kNifShowTip);
}

// Each case: the shell's answers to the updates one after another (one update may make two
// calls), and what was called, whether a retry was asked for and whether the icon is shown.
TEST(TrayIconPresenceTest, FailedAddsAreRetriedAndFailedModifiesAnsweredByAnAdd) {
  struct Update {
    std::vector<bool> answers;  // the shell's answer to each call, in order
    std::vector<C> calls;
    bool retry, now_shown, shown;
  };
  struct Case {
    const char* what;
    bool taskbar_created_before_last;
    std::vector<Update> updates;
  };
  const Case cases[] = {
      {"add, then modifies", false,
       {{{true}, {C::add}, false, true, true}, {{true}, {C::modify}, false, false, true}}},
      {"busy shell at sign-in: the add fails, the retry's modify fails, its add works", false,
       {{{false}, {C::add}, true, false, false}, {{false, true}, {C::modify, C::add}, false, true, true}}},
      {"an add reported failed that the shell took: the retry's modify works", false,
       {{{false}, {C::add}, true, false, false}, {{true}, {C::modify}, false, true, true}}},
      {"still busy: modify and add fail, retried again", false,
       {{{false}, {C::add}, true, false, false}, {{false, false}, {C::modify, C::add}, true, false, false}}},
      {"the icon vanished: the failing modify is answered by an add at once", false,
       {{{true}, {C::add}, false, true, true}, {{false, true}, {C::modify, C::add}, false, true, true}}},
      {"a new taskbar: add again", true,
       {{{true}, {C::add}, false, true, true}, {{true}, {C::add}, false, true, true}}},
  };
  for (const Case& c : cases) {
    TrayIconPresence presence;
    for (std::size_t u = 0; u < c.updates.size(); ++u) {
      const Update& update = c.updates[u];
      if (c.taskbar_created_before_last && u + 1 == c.updates.size()) presence.taskbar_created();
      std::vector<C> calls;
      std::size_t next = 0;
      const TrayIconPresence::Then then = presence.update([&](C call) {
        calls.push_back(call);
        return next < update.answers.size() && update.answers[next++];
      });
      const std::string where = std::string(c.what) + ", update " + std::to_string(u + 1);
      EXPECT_EQ(calls, update.calls) << where;
      EXPECT_EQ(then.retry_later, update.retry) << where;
      EXPECT_EQ(then.now_shown, update.now_shown) << where;
      EXPECT_EQ(presence.shown(), update.shown) << where;
    }
  }
}

}  // namespace
}  // namespace mirvane::win32_rules
