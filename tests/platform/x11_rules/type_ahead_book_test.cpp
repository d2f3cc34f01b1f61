#include "platform/x11_rules/type_ahead_book.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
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
  EXPECT_FALSE(book.busy(true));
  EXPECT_EQ(book.ask_replay(), 0u) << "nothing held";
  std::deque<GrabbedKey> flush;
  for (const GrabbedKey& k : {key(50, false), key(38, true), key(38, false), key(39, true)})
    ASSERT_EQ(book.hold(k, flush), Held::yes);
  EXPECT_TRUE(book.busy(false)) << "what comes next waits behind what is held";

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
  EXPECT_FALSE(book.busy(false));
}

// The forwarding loop, the handlers and the engine's worker taking turns, as KeyCaptureLoop and
// the engine drive the book; `app` is what reaches the application, in order: a letter's
// key-down as the letter, its key-up in lower case, a correction as "<".
struct Desk {
  TypeAheadBook book;
  bool wired = true;
  bool pending = false;  // a correction queued and not yet sent: the gate
  bool replay_out = false;
  std::string app;

  void user(char letter, bool press) {
    const GrabbedKey k = key(static_cast<std::uint8_t>(letter), press);
    std::deque<GrabbedKey> flush;
    if ((book.busy(wired) || (wired && pending)) && book.hold(k, flush) == Held::yes) return;
    pass(k);
  }
  void type(std::string_view letters) {
    for (const char c : letters) {
      user(c, true);
      user(c, false);
    }
  }
  void pass(const GrabbedKey& k) {
    app += k.press ? static_cast<char>(k.keycode) : static_cast<char>(k.keycode - 'A' + 'a');
    if (k.press) book.reported();
  }
  // The handlers of the oldest unhandled key-down: a letter queues its correction.
  void handle() {
    pending = true;
    book.handled();
  }
  // One turn of the worker (replay_next, up to where it would wait); false when it waits or has
  // nothing to do.
  bool work() {
    if (pending) {
      app += '<';
      pending = false;
      return true;
    }
    if (replay_out) {
      if (!book.handled_through(book.replayed_through())) return false;
      book.end_replay();
      replay_out = false;
      return true;
    }
    if (book.held() == 0) return false;
    if (!book.handled_through(book.reported_count())) return false;
    if (book.ask_replay() == 0) return false;
    std::deque<GrabbedKey> out;
    EXPECT_TRUE(book.take_replay(out));
    for (const GrabbedKey& k : out) pass(k);
    book.replay_served();
    replay_out = true;
    return true;
  }
  bool idle() const { return !pending && !replay_out && book.held() == 0 && book.in_flight() == 0; }
  // The worker works; a handler runs only when nothing else can (handlers slower than anything).
  void settle() {
    for (int turns = 0; turns < 1000; ++turns) {
      if (work()) continue;
      if (book.in_flight() == 0) return;
      handle();
    }
    ADD_FAILURE() << "never settled";
  }
};

TEST(X11TypeAheadBookTest, KeysTypedBeforeTheFirstHandlerRanLandAfterItsCorrection) {
  // Four letters back to back, each handler queuing a correction after all of them came.
  Desk desk;
  desk.type("ABGD");
  desk.settle();
  EXPECT_EQ(desk.app, "A<aB<bG<gD<d");
  EXPECT_FALSE(desk.book.busy(true)) << "nothing in flight at the end";
  desk.type("A");
  EXPECT_EQ(desk.app, "A<aB<bG<gD<dA") << "the next key passes at once";

  // Without type-ahead nobody would replay: keys in flight hold nothing.
  Desk unwired;
  unwired.wired = false;
  unwired.type("AB");
  EXPECT_EQ(unwired.app, "AaBb");
}

TEST(X11TypeAheadBookTest, ALateReportCountsForItsOwnKeyNeverALaterOne) {
  Desk desk;
  desk.type("AB");
  EXPECT_EQ(desk.app, "A");
  ASSERT_FALSE(desk.work()) << "the replay waits for A's handlers";
  // They take longer than the wait: it gives up, and B goes.
  desk.book.forget_in_flight();
  EXPECT_EQ(desk.book.in_flight(), 0u);
  ASSERT_TRUE(desk.work());
  EXPECT_EQ(desk.app, "AaB");
  EXPECT_EQ(desk.book.in_flight(), 1u) << "B";
  desk.book.handled();  // A's handlers, late
  EXPECT_EQ(desk.book.in_flight(), 1u) << "B is still in flight";
  EXPECT_FALSE(desk.book.handled_through(desk.book.replayed_through()));
  desk.user('G', true);
  EXPECT_EQ(desk.app, "AaB") << "held behind B";
  desk.book.handled();  // B's
  EXPECT_EQ(desk.book.in_flight(), 0u);
  desk.settle();
  EXPECT_EQ(desk.app, "AaBbG<");
  desk.user('G', false);
  desk.settle();
  EXPECT_TRUE(desk.idle());
  desk.user('D', true);
  EXPECT_EQ(desk.app, "AaBbG<gD") << "the count is right again: D passes at once";
}

TEST(X11TypeAheadBookTest, AFullBufferSendsEverythingHeldAndTheNextEventAtOnceInOrder) {
  TypeAheadBook book;
  std::deque<GrabbedKey> flush;
  for (std::size_t i = 0; i + 1 < TypeAheadBook::kCapacity; ++i)
    ASSERT_EQ(book.hold(key(38, i % 2 == 0), flush), Held::yes);
  ASSERT_EQ(book.hold(key(39, true), flush), Held::yes) << "the last place";
  // Its key-up must not overtake it: that would leave the key down once the held one goes.
  ASSERT_EQ(book.hold(key(39, false), flush), Held::flushed);
  ASSERT_EQ(flush.size(), TypeAheadBook::kCapacity + 1);
  EXPECT_EQ(names({flush.end() - 3, flush.end()}), (std::vector<std::string>{"38v", "39v", "39^"}));
  EXPECT_EQ(book.held(), 0u);
  EXPECT_EQ(book.hold(key(40, true), flush), Held::yes) << "room again";
  EXPECT_TRUE(flush.empty());
}

}  // namespace
}  // namespace mirvane::x11_rules
