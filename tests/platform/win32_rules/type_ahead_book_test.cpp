#include "platform/win32_rules/type_ahead_book.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32_rules/held_modifiers.h"

namespace mirvane::win32_rules {
namespace {

using Verdict = TypeAheadBook::Verdict;
using Take = TypeAheadBook::Take;

constexpr std::uint32_t kA = 0x41, kB = 0x42, kZ = 0x5A;
constexpr std::uintptr_t kRemapperMark = 0x12345678;

KeyRecord physical(std::uint32_t vk, bool down, std::uint32_t time, std::uint32_t scan = 0) {
  return {vk, scan, 0, down, time, 0};
}
KeyRecord injected(std::uint32_t vk, bool down, std::uint32_t time, std::uintptr_t extra = 0, std::uint32_t scan = 0) {
  return {vk, scan, kFlagInjected, down, time, extra};
}
// How the system hands a sent event back to the hook.
KeyRecord came_back(const KeyRecord& sent) { return sent; }

std::string name(const KeyRecord& e) {
  std::string s = e.vk == kVkLeftCtrl ? "lctrl" : e.vk == kVkRightAlt ? "ralt" : e.vk == kVkLeftShift ? "shift"
                                                                                  : std::string(1, char(e.vk));
  return s + (e.down ? "v" : "^");
}
std::vector<std::string> names(const TypeAheadBook::Batch& b) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < b.size; ++i) out.push_back(name(b.events[i]));
  return out;
}

// The book with a gate the test sets; the batch lives on the heap (it is large).
struct Book {
  TypeAheadBook book;
  bool gate = false;
  std::unique_ptr<TypeAheadBook::Batch> batch = std::make_unique<TypeAheadBook::Batch>();

  TypeAheadBook::Seen see(const KeyRecord& e) { return book.on_event(e, true, [this] { return gate; }); }
  Verdict verdict(const KeyRecord& e) { return see(e).verdict; }
  // Takes a batch; the events it sent come back through the hook, each recognised as ours.
  std::vector<std::string> replay(Take how = Take::next) {
    if (!book.take(how, *batch)) return {};
    for (std::size_t i = 0; i < batch->size; ++i) EXPECT_EQ(verdict(came_back(batch->events[i])), Verdict::replayed);
    return names(*batch);
  }
};

TEST(TypeAheadBookTest, OnlyItsOwnIdEndsTheWaitForAReplayedKey) {
  Book b;
  b.gate = true;
  for (const std::uint32_t vk : {kA, kB, kZ}) {
    ASSERT_EQ(b.verdict(physical(vk, true, 10)), Verdict::hold);
    ASSERT_EQ(b.verdict(physical(vk, false, 11)), Verdict::hold);
  }
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  const std::uint32_t first = b.batch->id;
  EXPECT_EQ(names(*b.batch), (std::vector<std::string>{"Av"}));
  EXPECT_EQ(b.see(came_back(b.batch->events[0])).id, first);
  // Its handler takes longer than the wait: the time-out ends that wait, and what is held then
  // goes at once, to no handler, rather than waiting as long again key by key.
  b.book.timed_out(first);
  EXPECT_FALSE(b.book.awaiting(first));
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  EXPECT_EQ(names(*b.batch), (std::vector<std::string>{"A^", "Bv", "B^", "Zv", "Z^"}));
  EXPECT_EQ(b.batch->id, 0u);
  EXPECT_FALSE(b.see(came_back(b.batch->events[1])).hand_on);
  b.verdict(physical(kA, true, 20));
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  const std::uint32_t second = b.batch->id;
  EXPECT_NE(second, first);
  EXPECT_FALSE(b.book.handled(first)) << "the late report must not count for the next key";
  EXPECT_TRUE(b.book.awaiting(second));
  EXPECT_TRUE(b.book.handled(second));
  EXPECT_FALSE(b.book.handled(second)) << "one report, one key";
}

TEST(TypeAheadBookTest, KeyDownsInFlightHoldTheNextKeysUntilTheirHandlersRan) {
  Book b;
  const auto first = b.see(physical(kA, true, 1));
  EXPECT_EQ(first.verdict, Verdict::pass);
  EXPECT_TRUE(first.in_flight);
  EXPECT_EQ(b.see(physical(kA, false, 2)).verdict, Verdict::hold) << "behind a key whose correction is not queued yet";
  EXPECT_EQ(b.verdict(physical(kB, true, 3)), Verdict::hold);
  EXPECT_EQ(b.book.in_flight(), 1u);
  b.book.handlers_done();
  EXPECT_EQ(b.book.in_flight(), 0u);
  EXPECT_EQ(b.replay(), (std::vector<std::string>{"A^", "Bv"}));
  EXPECT_TRUE(b.book.handled(b.batch->id));
  EXPECT_EQ(b.book.held(), 0u);
  const auto later = b.see(physical(kZ, true, 4));
  EXPECT_EQ(later.verdict, Verdict::pass);
  EXPECT_TRUE(later.in_flight);
  // Without type-ahead nothing is held or counted.
  TypeAheadBook off;
  const auto seen = off.on_event(physical(kA, true, 5), false, [] { return true; });
  EXPECT_EQ(seen.verdict, Verdict::pass);
  EXPECT_FALSE(seen.in_flight);
}

TEST(TypeAheadBookTest, TheLeftCtrlWindowsMakesForAnInjectedRightAltIsNeverLeftAlone) {
  const KeyRecord made_up_down = injected(kVkLeftCtrl, true, 50, 0, kAltGrCtrlScan);
  const KeyRecord made_up_up = injected(kVkLeftCtrl, false, 60, 0, kAltGrCtrlScan);
  struct Case {
    const char* what;
    void (*before)(Book&);
    KeyRecord ctrl;
    Verdict expected;
  };
  const Case cases[] = {
      {"while a replayed right Alt is out",
       [](Book& b) {
         b.gate = true;
         b.verdict(physical(kVkRightAlt, true, 40));
         b.book.take(Take::next, *b.batch);
       },
       made_up_down, Verdict::pass},
      {"right after a correction's own key (AltGr pressed back)", [](Book& b) {
         b.gate = true;
         b.book.own_event();
       },
       made_up_up, Verdict::pass},
      {"another program's AltGr while corrections are pending", [](Book& b) { b.gate = true; }, made_up_down,
       Verdict::hold},
      {"a physical left Ctrl while a replay is out",
       [](Book& b) {
         b.gate = true;
         b.verdict(physical(kA, true, 40));
         b.book.take(Take::next, *b.batch);
       },
       physical(kVkLeftCtrl, true, 70, 0x1D), Verdict::hold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    c.before(b);
    EXPECT_EQ(b.verdict(c.ctrl), c.expected);
  }

  // Held with its right Alt, it is left out: sending the right Alt makes it again. Held alone,
  // it goes as it came.
  Book b;
  b.gate = true;
  for (const KeyRecord& e : {made_up_down, injected(kVkRightAlt, true, 50), injected(kZ, true, 51),
                             injected(kZ, false, 52), injected(kVkLeftCtrl, false, 53, 0, kAltGrCtrlScan),
                             injected(kVkRightAlt, false, 53), injected(kVkLeftCtrl, true, 54, 0, kAltGrCtrlScan)})
    ASSERT_EQ(b.verdict(e), Verdict::hold);
  b.gate = false;
  std::vector<std::string> sent;
  for (auto batch = b.replay(); !batch.empty(); batch = b.replay()) {
    sent.insert(sent.end(), batch.begin(), batch.end());
    b.book.handled(b.batch->id);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"raltv", "Zv", "Z^", "ralt^", "lctrlv"}));
}

TEST(TypeAheadBookTest, ReplaysKeepAnotherProgramsMarkAndAreToldByWhatWasSent) {
  Book b;
  b.gate = true;
  b.verdict(injected(kA, true, 100, kRemapperMark));
  b.verdict(physical(kB, true, 101));
  b.verdict(injected(kZ, true, 102));
  b.gate = false;
  std::vector<std::uintptr_t> marks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(b.book.take(Take::next, *b.batch));
    marks.push_back(b.batch->events[0].extra_info);
    EXPECT_EQ(b.batch->events[0].flags & kFlagInjected, kFlagInjected);
    // The remapper's own output, with its mark, is not ours until it matches what was sent.
    if (i == 0) {
      EXPECT_EQ(b.verdict(injected(kA, true, 999, kRemapperMark)), Verdict::hold);
    }
    EXPECT_EQ(b.verdict(came_back(b.batch->events[0])), Verdict::replayed);
    b.book.handled(b.batch->id);
  }
  EXPECT_EQ(marks, (std::vector<std::uintptr_t>{kRemapperMark, kReplaySignature, kReplaySignature}));

  // A sent event that never came back (another hook swallowed it) is forgotten at the next match.
  Book lost;
  lost.gate = true;
  lost.verdict(physical(kA, true, 1));
  lost.verdict(physical(kB, true, 2));
  ASSERT_TRUE(lost.book.take(Take::all, *lost.batch));
  EXPECT_EQ(lost.verdict(came_back(lost.batch->events[1])), Verdict::replayed);
  EXPECT_EQ(lost.verdict(came_back(lost.batch->events[0])), Verdict::replayed)
      << "ours still, though late: the user's key, not held again";
  lost.gate = false;
  EXPECT_EQ(lost.verdict(injected(kA, true, 1, kRemapperMark)), Verdict::pass);
}

TEST(TypeAheadBookTest, AFullBufferIsFlushedWholeWithoutCorrectionsAndRepeatsAreCapped) {
  Book b;
  b.gate = true;
  int swallowed = 0;
  for (int i = 0; i < 30; ++i) swallowed += b.verdict(physical(kA, true, 1 + i)) == Verdict::swallow;
  EXPECT_EQ(b.book.held(), 1 + TypeAheadBook::kMaxHeldRepeats);
  EXPECT_EQ(swallowed, 30 - 1 - static_cast<int>(TypeAheadBook::kMaxHeldRepeats));
  EXPECT_EQ(b.verdict(physical(kA, false, 40)), Verdict::hold);

  std::uint32_t time = 100;
  while (b.book.held() < TypeAheadBook::kCapacity) {
    const std::uint32_t vk = kB + (time / 2) % 2;
    b.verdict(physical(vk, true, time));
    b.verdict(physical(vk, false, time + 1));
    time += 2;
  }
  EXPECT_FALSE(b.book.flush_requested());
  EXPECT_EQ(b.verdict(physical(kZ, true, 5000)), Verdict::hold) << "swallowed, to go with the flush";
  EXPECT_TRUE(b.book.flush_requested());
  const std::size_t held = b.book.held();
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  EXPECT_EQ(b.batch->size, held) << "everything at once";
  EXPECT_EQ(b.batch->id, 0u);
  EXPECT_EQ(name(b.batch->events[b.batch->size - 1]), "Zv");
  for (std::size_t i = 0; i < b.batch->size; ++i) {
    const auto seen = b.see(came_back(b.batch->events[i]));
    EXPECT_EQ(seen.verdict, Verdict::replayed);
    EXPECT_FALSE(seen.hand_on);
  }
}

TEST(TypeAheadBookTest, DroppingWhatIsHeldSendsTheKeyUpsStillOwed) {
  struct Case {
    const char* what;
    std::vector<KeyRecord> held;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"a key pressed and released while held goes whole", {physical(kA, true, 1), physical(kA, false, 2)}, {}},
      {"Shift pressed before, released while held",
       {physical(kA, true, 1), physical(kVkLeftShift, false, 2), physical(kA, false, 3)},
       {"shift^"}},
      {"a key released, pressed and released again", {physical(kB, false, 1), physical(kB, true, 2), physical(kB, false, 3)},
       {"B^"}},
      {"AltGr released: its right Alt brings the left Ctrl's key-up",
       {injected(kVkLeftCtrl, false, 7, 0, kAltGrCtrlScan), injected(kVkRightAlt, false, 7)},
       {"ralt^"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.gate = true;
    for (const KeyRecord& e : c.held) ASSERT_EQ(b.verdict(e), Verdict::hold);
    b.book.drop_all(*b.batch);
    EXPECT_EQ(names(*b.batch), c.sent);
    EXPECT_EQ(b.book.held(), 0u);
  }

  // The system refused part of a batch: the key-ups among what it did not take are owed and go
  // first next time; the key-down awaited is not awaited any more.
  Book b;
  b.gate = true;
  b.verdict(physical(kVkLeftShift, true, 1));
  b.verdict(physical(kA, true, 2));
  b.verdict(physical(kVkLeftShift, false, 3));
  b.verdict(physical(kA, false, 4));
  b.verdict(physical(kB, true, 5));
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  EXPECT_EQ(names(*b.batch), (std::vector<std::string>{"shiftv"}));
  b.book.on_sent(*b.batch, 1);
  EXPECT_TRUE(b.book.handled(b.batch->id));
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  const std::uint32_t id = b.batch->id;
  EXPECT_EQ(names(*b.batch), (std::vector<std::string>{"Av"}));
  b.book.on_sent(*b.batch, 0);
  EXPECT_FALSE(b.book.awaiting(id));
  b.book.drop_all(*b.batch);
  EXPECT_EQ(names(*b.batch), (std::vector<std::string>{"shift^", "A^"}));
  b.book.on_sent(*b.batch, 0);  // refused again: still owed
  b.book.request_flush();
  EXPECT_TRUE(b.book.flush_requested());
  EXPECT_EQ(b.replay(), (std::vector<std::string>{"shift^", "A^"}));
}

KeyRecord click(bool down, std::uint32_t time, std::uint32_t flags = 0) {
  KeyRecord e;
  e.button = 1;
  e.down = down;
  e.time = time;
  e.flags = flags;
  e.x = 400;
  e.y = 300;
  return e;
}

TEST(TypeAheadBookTest, AClickNeverOvertakesTheKeysTypedBeforeIt) {
  Book b;
  EXPECT_EQ(b.book.on_mouse_button(click(true, 1), true).verdict, Verdict::pass) << "nothing held";
  EXPECT_EQ(b.book.on_mouse_button(click(false, 2), true).verdict, Verdict::pass);
  b.verdict(physical(kA, true, 3));  // in flight
  EXPECT_EQ(b.verdict(physical(kA, false, 4)), Verdict::hold);
  EXPECT_EQ(b.book.on_mouse_button(click(true, 5), true).verdict, Verdict::hold);
  EXPECT_EQ(b.book.on_mouse_button(click(false, 6), true).verdict, Verdict::hold);
  EXPECT_EQ(b.verdict(physical(kB, true, 7)), Verdict::hold);
  b.book.handlers_done();
  ASSERT_TRUE(b.book.take(Take::next, *b.batch));
  ASSERT_EQ(b.batch->size, 4u) << "through the first key-down, the click on its way";
  EXPECT_EQ(b.batch->events[1].button, 1);
  EXPECT_EQ(b.batch->events[1].x, 400);
  EXPECT_EQ(b.batch->events[3].vk, kB);
  KeyRecord back = b.batch->events[1];
  back.x = 401;  // the system's absolute units round
  EXPECT_EQ(b.book.on_mouse_button(back, true).verdict, Verdict::replayed);
  // A button released while held after its press went out is owed like a key.
  Book owed;
  owed.gate = true;
  owed.verdict(physical(kA, true, 1));
  EXPECT_EQ(owed.book.on_mouse_button(click(false, 2), true).verdict, Verdict::hold);
  owed.book.drop_all(*owed.batch);
  ASSERT_EQ(owed.batch->size, 1u);
  EXPECT_EQ(owed.batch->events[0].button, 1);
  EXPECT_FALSE(owed.batch->events[0].down);
}

}  // namespace
}  // namespace mirvane::win32_rules
