#include "platform/x11_rules/type_ahead_book.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace mirvane::x11_rules {
namespace {

using Held = TypeAheadBook::Held;

GrabbedKey key(std::uint8_t keycode, bool press) {
  GrabbedKey k;
  k.keycode = keycode;
  k.press = press;
  return k;
}

std::vector<std::string> names(const std::deque<GrabbedKey>& keys) {
  std::vector<std::string> out;
  for (const GrabbedKey& k : keys) out.push_back(std::to_string(k.keycode) + (k.press ? "v" : "^"));
  return out;
}

TEST(X11TypeAheadBookTest, ReplaysGoThroughTheFirstKeyDownAndEndOnceItIsHandled) {
  TypeAheadBook book;
  EXPECT_FALSE(book.busy());
  EXPECT_EQ(book.ask_replay(), 0u) << "nothing held";
  for (const GrabbedKey& k : {key(50, false), key(38, true), key(38, false), key(39, true)})
    ASSERT_EQ(book.hold(k), Held::yes);
  EXPECT_TRUE(book.busy()) << "what comes next waits behind what is held";

  const std::uint64_t ticket = book.ask_replay();
  ASSERT_NE(ticket, 0u);
  EXPECT_FALSE(book.replay_served(ticket));
  std::deque<GrabbedKey> out;
  ASSERT_TRUE(book.take_replay(out));
  EXPECT_EQ(names(out), (std::vector<std::string>{"50^", "38v"})) << "a key-up held before it goes with it";
  book.reported();  // the loop passes its key-down on to the handlers
  book.replay_served();
  EXPECT_TRUE(book.replay_served(ticket));
  EXPECT_FALSE(book.take_replay(out)) << "one batch a request";
  EXPECT_FALSE(book.handled_through(book.replayed_through())) << "its handlers have not run";
  book.handled();
  EXPECT_TRUE(book.handled_through(book.replayed_through()));
  book.end_replay();
  EXPECT_EQ(book.held(), 2u);

  // A release takes the rest at once; one asked for while a replay is out still goes.
  const std::uint64_t release = book.ask_release();
  ASSERT_NE(release, 0u);
  ASSERT_TRUE(book.take_release(out));
  EXPECT_EQ(names(out), (std::vector<std::string>{"38^", "39v"}));
  book.release_served();
  EXPECT_TRUE(book.release_served(release));
  EXPECT_EQ(book.ask_release(), 0u) << "nothing left";
  EXPECT_FALSE(book.busy());
}

TEST(X11TypeAheadBookTest, AFullBufferPassesTheNextEventsAndSaysSoOncePerFilling) {
  TypeAheadBook book;
  for (std::size_t i = 0; i < TypeAheadBook::kCapacity; ++i) ASSERT_EQ(book.hold(key(38, i % 2 == 0)), Held::yes);
  EXPECT_EQ(book.hold(key(39, true)), Held::full_now);
  EXPECT_EQ(book.hold(key(39, false)), Held::full) << "logged once";
  std::deque<GrabbedKey> all;
  book.take_all(all);
  EXPECT_EQ(all.size(), TypeAheadBook::kCapacity);
  for (std::size_t i = 0; i < TypeAheadBook::kCapacity; ++i) ASSERT_EQ(book.hold(key(38, true)), Held::yes);
  EXPECT_EQ(book.hold(key(39, true)), Held::full_now) << "full again after it emptied";
}

}  // namespace
}  // namespace mirvane::x11_rules
