#include <gtest/gtest.h>

#include <string>

#include "app/application_rig.h"
#include "text/utf.h"

namespace mirvane::testing {
namespace {

// A large clipboard costs its read and conversion once: the idle ticks after it read nothing,
// with a target or any other window in front, in either mode.
TEST(ClipboardPoll, IdleTicksWithATwentyMegabyteClipboardReadNothing) {
  for (const bool all_apps : {false, true}) {
    SCOPED_TRACE(all_apps ? "all apps" : "specific apps");
    AppRig rig;
    rig.settings().interact_all_apps = all_apps ? 1 : 0;
    rig.settings().interact_with_specific_apps = all_apps ? 0 : 1;
    rig.session.desktop.window("Notes");
    rig->start_or_stop();
    ASSERT_TRUE(rig.tick());

    std::u16string big;
    while (big.size() < 10'000'000) big += u"\u05E9\u05DC\u05D5\u05DD world 123.\n";
    rig.session.desktop.copy(big);
    ASSERT_TRUE(rig.tick());
    ASSERT_TRUE(rig.tick());
    const SimClipboard& clipboard = rig.session.desktop.clipboard();
    const int reads = clipboard.read_count();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.tick());
    EXPECT_EQ(clipboard.read_count(), reads);

    // Something new is still seen at the next tick.
    rig.session.desktop.copy(u"\u05D0\u05D1");
    ASSERT_TRUE(rig.tick());
    EXPECT_GT(clipboard.read_count(), reads);
    if (all_apps) EXPECT_EQ(clipboard.text(), u"\u05D1\u05D0");
    else EXPECT_EQ(utf16_to_u32(u"\u05D0\u05D1"), rig->clipboard_monitor.texts().clipboard_original);
  }
}

}  // namespace
}  // namespace mirvane::testing
