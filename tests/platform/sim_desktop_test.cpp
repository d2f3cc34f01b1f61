#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform_error.h"

namespace mirvane {
namespace {

using namespace std::chrono_literals;

TEST(SimClipboardTest, TextFormatsAndFailures) {
  SimClipboard clipboard;
  EXPECT_EQ(clipboard.read_text(), u"");
  EXPECT_EQ(clipboard.text(), std::nullopt);

  // Exactly as held: an unpaired surrogate and a NUL survive.
  const std::u16string odd = {u'a', 0xD800, u'\0', u'b'};
  clipboard.write_text(odd);
  EXPECT_EQ(clipboard.read_text(), odd);

  const std::vector<std::uint8_t> png = {1, 2}, dib = {3};
  clipboard.put_pictures(png, dib);
  EXPECT_EQ(clipboard.read_text(), u"");
  // Writing pictures replaces the whole clipboard, so the earlier text format is gone and reading
  // text gives an empty string.
  EXPECT_EQ(clipboard.formats(), (std::vector<std::string>{"CF_DIB", "PNG"}));
  EXPECT_EQ(clipboard.data("PNG"), png);

  // Writing an empty text leaves no format at all, unlike the user's copy of an empty text below,
  // which is held as present but empty.
  clipboard.write_text(u"");
  EXPECT_TRUE(clipboard.formats().empty());
  clipboard.copy(u"");
  EXPECT_EQ(clipboard.text(), u"");  // the user copied an empty text: it is there

  clipboard.write_text(u"kept");
  // A default fault makes each of the following calls fail until it is cleared; "kept" must
  // survive the failed writes.
  clipboard.set_fault(SimFault{});
  EXPECT_THROW(clipboard.read_text(), PlatformError);
  EXPECT_THROW(clipboard.write_text(u"lost"), PlatformError);
  EXPECT_THROW(clipboard.put_pictures(png, dib), PlatformError);
  clipboard.set_fault(std::nullopt);
  EXPECT_EQ(clipboard.read_text(), u"kept");
  // Four successful writes count: the odd text, the pictures, the empty text and "kept". The
  // user's copy and the failed calls do not.
  EXPECT_EQ(clipboard.write_count(), 4);
}

TEST(SimDesktopTest, LayoutIsPerWindowAndCanFail) {
  SimDesktop sim;
  SimWindows& desk = sim.desktop();
  auto front_layout = [&] { return desk.keyboard_layout(desk.window_thread(desk.foreground_window())); };
  EXPECT_EQ(desk.window_title(desk.foreground_window()), "Desktop");
  EXPECT_EQ(front_layout(), 0x04090409u);

  sim.window("Photoshop");
  // A plain id is widened to a full handle with the id in both halves, so 0x40d reads back as
  // 0x040d040d. Code that wants the id has to mask the low 16 bits.
  sim.layout(0x40d);
  EXPECT_EQ(front_layout(), 0x040d040du);
  // Returning to a window by its title finds the same window again, with the layout it had before.
  sim.window("Desktop");
  EXPECT_EQ(front_layout(), 0x04090409u);
  sim.window("Photoshop");
  EXPECT_EQ(front_layout() & 0xffff, 0x40du);
  sim.window("Notepad");  // a new window starts with the input language in use
  EXPECT_EQ(front_layout() & 0xffff, 0x40du);
  EXPECT_NE(desk.window_thread(desk.foreground_window()), 0u);

  // An empty layout means that the query fails, which is different from having no window in front:
  // that case still returns a layout for thread 0.
  sim.layout(std::nullopt);
  EXPECT_THROW(front_layout(), PlatformError);

  desk.clear_foreground();
  EXPECT_EQ(desk.foreground_window(), 0u);
  EXPECT_EQ(desk.window_title(0), "");
  EXPECT_EQ(desk.window_thread(0), 0u);
  EXPECT_EQ(desk.keyboard_layout(0), 0x04090409u);  // the calling thread's own layout
}

TEST(SimDesktopTest, ShowDescribesTheWindowInFront) {
  SimDesktop sim;
  sim.window("Editor \u05d0");
  sim.type(U"a\n\u05e9", [] {});
  EXPECT_EQ(sim.show_json(),
            "{\"window\": \"Editor \u05d0\", \"text\": \"a\\n\u05e9\", \"caret\": [1, 1], \"clipboard\": null, \"clipboard_changes\": 0}");
  sim.copy(u"x\"y");
  sim.window("Desktop");  // each window keeps its own text
  EXPECT_EQ(sim.show_json(), R"({"window": "Desktop", "text": "", "caret": [0, 0], "clipboard": "x\"y", "clipboard_changes": 0})");
  sim.clipboard().write_text(u"w");  // the program's writes are counted, the user's copies are not
  sim.copy(std::u16string{u'a', 0xDC00});
  EXPECT_EQ(sim.show().clipboard, (std::u16string{u'a', 0xDC00}));
  EXPECT_EQ(sim.show_json(), "{\"window\": \"Desktop\", \"text\": \"\", \"caret\": [0, 0], \"clipboard\": \"a\uFFFD\", \"clipboard_changes\": 1}");
}

TEST(SimDesktopTest, TraceRecordsSourceWindowAndTime) {
  SimDesktop sim;
  std::vector<std::string> printed;
  sim.desktop().set_trace_listener([&](const TraceEvent& e) { printed.push_back(trace_json(e)); });
  sim.window("Editor");
  sim.key("a");
  sim.advance(35ms);
  sim.hook().tap("left");
  KeySteps alt_e;
  alt_e.hold_down("alt_l");
  alt_e.press("e");
  alt_e.hold_up("alt_l");
  sim.hook().send(alt_e);
  sim.hook().type_text(U"\u05e9");
  const auto trace = sim.desktop().trace();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[1].at, 35ms);
  EXPECT_EQ(trace[1].window, "Editor");
  EXPECT_EQ(printed, (std::vector<std::string>{R"({"from": "user", "key": "a"})", R"({"from": "engine", "key": "left"})",
                                               R"({"from": "macro", "key": "alt+e"})",
                                               "{\"from\": \"engine\", \"text\": \"\u05e9\"}"}));
  EXPECT_EQ(sim.desktop().trace_texts(), (std::vector<std::u32string>{U"\u05e9"}));
  EXPECT_EQ(sim.desktop().trace_keys(TraceSource::engine), (std::vector<std::string>{"left"}));
}

// A worker that answers each key 35 ms later, as queued corrections do.
TEST(SimDesktopTest, SettleLetsQueuedCorrectionsArriveBeforeTheNextKey) {
  SimDesktop sim;
  sim.window("Editor");
  auto work = sim.clock().make_event();
  sim.clock().spawn("worker", [&] {
    for (;;) {
      work->wait();
      sim.clock().sleep_for(35ms);
      sim.hook().tap("left");
    }
  });
  // The handler only signals the worker, so the correction arrives 35 ms after the key and typing
  // has to wait for it.
  sim.hook().subscribe_key_down([&](const KeyEvent&) { work->set(); });
  sim.type(U"\u05e9\u05dc\u05d5\u05dd");
  // Each Left puts the caret before the letter just typed, so the next letter lands in front of it
  // and the four letters are stored in reverse. A key sent before its correction would break that
  // order.
  EXPECT_EQ(sim.show().text, U"\u05dd\u05d5\u05dc\u05e9");

  std::atomic<bool> never{false};
  const auto before = sim.clock().now();
  // The condition never holds, so the wait gives up at its limit, having used exactly 50 ms of
  // virtual time.
  EXPECT_FALSE(sim.run_until([&] { return never.load(); }, 50ms));
  EXPECT_EQ(sim.clock().now() - before, 50ms);
  sim.stop();  // the worker waits on an event of this scope
}

TEST(SimDesktopTest, ReplacementStopsTimeWhereTheProcessWouldEnd) {
  SimDesktop sim;
  sim.clock().spawn("watchdog", [&] {
    sim.clock().sleep_for(500ms);
    sim.processes().replace_process({"600", "10", "20"});
    sim.clock().sleep_for(500ms);
  });
  // The replacement at 500 ms halts the clock there: advance() returns false, and the worker's
  // second sleep never completes.
  EXPECT_FALSE(sim.advance(2000ms));
  EXPECT_EQ(sim.clock().now(), 500ms);
  EXPECT_EQ(sim.processes().replaced(), (std::vector<std::string>{"600", "10", "20"}));
}

TEST(SimTextRendererTest, MeasuresDrawsAndRecordsDeterministically) {
  SimTextRenderer renderer;
  LogFont font;
  font.height = -10;  // cells of 5 x 10 pixels
  TextRect seen;
  const auto pixels = renderer.render(font, u"ab\nc", TextAlignment::Right, [&](const TextRect& r) {
    seen = r;
    return PictureSize{r.right + 16, r.bottom + 16};
  });
  // Two cells of 5 pixels make the width 10 and two lines of 10 make the height 20; the callback
  // adds 16 to each, giving a picture of 26 by 36.
  EXPECT_EQ(seen.right, 10);
  EXPECT_EQ(seen.bottom, 20);
  ASSERT_EQ(pixels.width, 26);
  ASSERT_EQ(pixels.height, 36);
  // Pixels take four bytes each, row after row, and the first byte of a pixel is enough to tell
  // black text from white ground.
  auto black = [&](int x, int y) { return pixels.bgrx[(static_cast<std::size_t>(y) * pixels.width + x) * 4] == 0; };
  EXPECT_FALSE(black(0, 0));
  EXPECT_TRUE(black(10, 10));   // "a", right-aligned in the first line
  EXPECT_TRUE(black(16, 22));   // "c", right-aligned in the second line
  // The one-cell "c" starts 5 pixels further right than the two-cell "ab", so this point would be
  // black if the line were left-aligned.
  EXPECT_FALSE(black(10, 22));  // left of "c" stays white
  ASSERT_EQ(renderer.calls().size(), 1u);
  EXPECT_EQ(renderer.calls()[0].alignment, TextAlignment::Right);

  renderer.set_pixel_read_fails(true);
  const auto failed = renderer.render(font, u"a", TextAlignment::Left, [](const TextRect&) { return PictureSize{4, 4}; });
  EXPECT_TRUE(failed.pixel_read_failed);
  // A failed read still returns a buffer of full size, 4 x 4 pixels of 4 bytes, which is 64 zeros,
  // and sets a flag instead of throwing.
  EXPECT_EQ(failed.bgrx, std::vector<std::uint8_t>(64, 0));
  // 16384 pixels square would take 1 GiB at four bytes a pixel; such a size is refused with an
  // exception even while the read failure is switched on.
  EXPECT_THROW(renderer.render(font, u"a", TextAlignment::Left, [](const TextRect&) { return PictureSize{1 << 14, 1 << 14}; }),
               PlatformError);
}

}  // namespace
}  // namespace mirvane
