#include "clipboard/clipboard_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "base/platform_error.h"
#include "support/log_capture.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

namespace mirvane {
namespace {

// One clipboard with a text format and picture formats, as the two interfaces share it.
class FakeClipboard : public ClipboardText, public PictureClipboard {
 public:
  std::optional<std::u16string> text;  // nullopt: no text format
  bool has_pictures = false;
  bool fail = false;
  int writes = 0;

  std::u16string read_text() override {
    if (fail) throw PlatformError("OpenClipboard failed");
    return text.value_or(u"");
  }
  void write_text(std::u16string_view t) override {
    if (fail) throw PlatformError("OpenClipboard failed");
    ++writes;
    has_pictures = false;
    text = t.empty() ? std::nullopt : std::optional<std::u16string>(std::u16string(t));
  }
  void put_pictures(std::span<const std::uint8_t>, std::span<const std::uint8_t>) override {
    text.reset();
    has_pictures = true;
  }
  void copy(std::u32string_view t) { text = u32_to_utf16(t); }
  std::u32string current() const { return utf16_to_u32(text.value_or(u"")); }
};

class BlankRenderer : public TextRenderer {
 public:
  int renders = 0;
  std::u16string last_text;
  int system_dpi() override { return 96; }
  RenderedPixels render(const LogFont&, const std::u16string& text, TextAlignment,
                        const std::function<PictureSize(const TextRect&)>& size_for) override {
    ++renders;
    last_text = text;
    const PictureSize s = size_for({0, 0, 10, 10});
    return {s.width, s.height, std::vector<std::uint8_t>(static_cast<std::size_t>(s.width) * s.height * 4, 255), false};
  }
};

const std::u32string kHebrew = U"\u05E9\u05DC\u05D5\u05DD";       // unpointed
const std::u32string kPointed = U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD";
const std::u32string kHebrewVisual = U"\u05DD\u05D5\u05DC\u05E9";  // what the fake reorderer makes of it

class ClipboardMonitorTest : public ::testing::Test {
 protected:
  ClipboardMonitorTest() {
    slots.arabic_reshaper_copy_paste.store(std::make_shared<testing::FakeShaper>());
    settings.auto_line_break = false;
    lists.apps_to_interact.set({"figma", "inkscape"});
  }

  Settings settings;
  AppLists lists;
  ShaperSlots slots;
  testing::FakeBidi bidi;
  FakeClipboard clipboard;
  BlankRenderer renderer;
  ClipboardConverter converter{converter_settings(settings), slots, bidi};
  ZezaViRid zezavirid{settings, renderer, clipboard};
  ClipboardMonitor monitor{settings, lists, clipboard, converter, zezavirid};
  LogCapture log;
};

TEST_F(ClipboardMonitorTest, SpecificAppsSwapsConvertedTextWhenTargetComesToFrontAndBack) {
  monitor.capture_at_startup();
  clipboard.copy(kHebrew);
  monitor.capture_copy();
  EXPECT_EQ(clipboard.current(), kHebrew) << "capturing does not write the clipboard";
  EXPECT_EQ(monitor.texts().clipboard_reverse, kHebrewVisual);

  monitor.swap_for_window("figma - design", "browser");
  EXPECT_EQ(clipboard.current(), kHebrewVisual);
  monitor.capture_copy();  // the converted text is one we wrote: not captured again
  EXPECT_EQ(monitor.texts().clipboard_original, kHebrew);

  monitor.swap_for_window("figma - design 2", "figma - design");
  EXPECT_EQ(clipboard.writes, 1) << "the clipboard already holds the conversion";
  monitor.swap_for_window("browser", "figma - design 2");
  EXPECT_EQ(clipboard.current(), kHebrew);
  EXPECT_EQ(clipboard.writes, 2);

  const int writes = clipboard.writes;
  monitor.swap_for_window("browser", "browser");  // no change of window
  EXPECT_EQ(clipboard.writes, writes);
}

TEST_F(ClipboardMonitorTest, SwapWritesNothingWhileTheClipboardHoldsNoText) {
  monitor.capture_at_startup();
  monitor.swap_for_window("figma", "browser");
  EXPECT_EQ(clipboard.writes, 0);
}

TEST_F(ClipboardMonitorTest, AllAppsReplacesEachNewCopyOnceByItsConversion) {
  settings.interact_all_apps = 1;
  monitor.capture_at_startup();
  clipboard.copy(kHebrew);
  monitor.capture_copy();
  EXPECT_EQ(clipboard.current(), kHebrewVisual);
  EXPECT_EQ(monitor.texts().recent_value, kHebrewVisual);
  EXPECT_TRUE(monitor.texts().clipboard_original.empty()) << "all-apps capture leaves the pair alone";

  monitor.capture_copy();  // equal to recent_value: untouched
  EXPECT_EQ(clipboard.current(), kHebrewVisual);
  EXPECT_EQ(clipboard.writes, 1);

  clipboard.copy(U"level");  // its conversion is itself: the copy stays as it was made
  monitor.capture_copy();
  EXPECT_EQ(clipboard.writes, 1);
}

TEST_F(ClipboardMonitorTest, AllAppsWrapsEnglishLinesWhenAutoLineBreakIsOn) {
  settings.interact_all_apps = 1;
  settings.auto_line_break = true;
  settings.auto_line_break_spinbox_value.set(LineLength{false, 50, {}});
  std::u32string line;
  while (line.size() < 80) line += U"word ";
  line.resize(80);
  clipboard.copy(line);
  monitor.capture_copy();
  for (const auto& piece : [&] {
         std::vector<std::u32string> lines;
         std::u32string cur;
         for (char32_t c : clipboard.current()) {
           if (c == U'\n') {
             lines.push_back(cur);
             cur.clear();
           } else {
             cur += c;
           }
         }
         lines.push_back(cur);
         return lines;
       }())
    EXPECT_LE(piece.size(), 50u);
}

TEST_F(ClipboardMonitorTest, PointedTextBecomesAPictureEachTimeItIsCopied) {
  settings.textpic_enabled = 1;
  monitor.capture_at_startup();
  clipboard.copy(kPointed);
  monitor.capture_copy();
  EXPECT_TRUE(clipboard.has_pictures);
  EXPECT_FALSE(clipboard.text.has_value());
  EXPECT_EQ(renderer.last_text, u32_to_utf16(kPointed)) << "rendered as copied: neither shaped nor reordered";
  EXPECT_TRUE(monitor.texts().clipboard_original.empty());
  EXPECT_TRUE(monitor.texts().clipboard_reverse.empty());

  clipboard.copy(kPointed);
  monitor.capture_copy();
  EXPECT_EQ(renderer.renders, 2);
}

TEST_F(ClipboardMonitorTest, PointedTextEqualToTheStoredPairIsLeftAlone) {
  clipboard.copy(kPointed);
  monitor.capture_at_startup();  // textpic off at start-up: captured as text
  settings.textpic_enabled = 1;
  monitor.capture_copy();
  EXPECT_EQ(renderer.renders, 0);
  EXPECT_EQ(clipboard.current(), kPointed);
}

TEST_F(ClipboardMonitorTest, UnusableLineLengthForThePictureWrapsAtTheFactoryLength) {
  settings.textpic_enabled = 1;
  settings.auto_line_break = true;
  settings.auto_line_break_spinbox_value.set(LineLength{true, 0, "abc"});
  std::u32string pointed;
  for (int i = 0; i < 10; ++i) pointed += kPointed + U" ";
  clipboard.copy(pointed);
  monitor.capture_copy();
  EXPECT_FALSE(log.contains("line length"));
  EXPECT_EQ(renderer.renders, 1);
  EXPECT_EQ(utf16_to_u32(renderer.last_text).find(U'\n'), kPointed.size() * 6 + 5);
}

TEST_F(ClipboardMonitorTest, RefreshConvertsTheLastCaptureEvenAfterANewCopy) {
  monitor.capture_at_startup();
  clipboard.copy(kHebrew);
  monitor.capture_copy();
  clipboard.copy(U"other");
  monitor.refresh_clipboard_for_auto_line_break();
  EXPECT_EQ(clipboard.current(), kHebrewVisual);
  EXPECT_EQ(monitor.texts().recent_value, kHebrewVisual);
}

// The copy the refresh converted is the one a window that is not a target gets back, not an
// empty clipboard.
TEST_F(ClipboardMonitorTest, RefreshFromTheClipboardThenSwapToAnOtherWindowPutsTheCopyBack) {
  monitor.capture_at_startup();  // empty clipboard: nothing captured
  clipboard.copy(kHebrew);
  monitor.refresh_clipboard_for_auto_line_break();
  EXPECT_EQ(clipboard.current(), kHebrewVisual);
  monitor.swap_for_window("browser", "figma");
  EXPECT_EQ(clipboard.current(), kHebrew);
}

TEST_F(ClipboardMonitorTest, ClipboardFailuresAreLoggedAndEachStepGoesOn) {
  clipboard.fail = true;
  monitor.capture_at_startup();
  monitor.capture_copy();
  monitor.swap_for_window("figma", "browser");
  monitor.refresh_clipboard_for_auto_line_break();
  EXPECT_THAT(log.messages(), ::testing::ElementsAre("Could not read the clipboard at start-up: OpenClipboard failed",
                                                     "Could not read or convert the clipboard: OpenClipboard failed",
                                                     "Could not swap the clipboard: OpenClipboard failed",
                                                     "Could not wrap the clipboard again at the new line length: OpenClipboard failed"));
  EXPECT_TRUE(monitor.texts().clipboard_original.empty());
}

TEST_F(ClipboardMonitorTest, StartupWithOnlyAPictureCapturesNothingThenTheFirstCopy) {
  clipboard.put_pictures({}, {});
  monitor.capture_at_startup();
  EXPECT_TRUE(monitor.texts().clipboard_original.empty());
  clipboard.copy(kHebrew);
  monitor.capture_copy();
  EXPECT_EQ(monitor.texts().clipboard_original, kHebrew);
}

}  // namespace
}  // namespace mirvane
