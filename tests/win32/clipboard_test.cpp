/*
 * Exercises the text and picture clipboard classes against the real system clipboard.
 * ScriptedClock runs a test's step in place of each wait, while ClipboardHolder,
 * copy_as_another_program and LateCopy play the programs that block the clipboard or put data on
 * it. has_format and clipboard_bytes then look at the result through plain Win32 calls, apart from
 * the classes under test. The clipboard is one state shared by the desktop session, so a test
 * writes what it later looks for, and two tests running at once would disturb each other.
 */
#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "base/platform_error.h"

namespace mirvane::win32 {
namespace {

// A clock whose sleeps run a scripted step instead of waiting, so the retry is deterministic.
class ScriptedClock final : public Clock {
 public:
  // Gets the number of the current sleep, counted from 1; by default it does nothing, so a retry
  // follows at once.
  std::function<void(int)> on_sleep = [](int) {};
  int sleeps = 0;

  Millis now() override { return Millis(sleeps * 10); }
  LocalDateTime local_time() override { return {}; }
  void sleep_for(Millis) override { on_sleep(++sleeps); }
  std::unique_ptr<ClockEvent> make_event() override { return nullptr; }
  void spawn(std::string, std::function<void()>) override {}
};

// Another thread holds the clipboard open for a window of its own until released, as another
// program would.
class ClipboardHolder {
 public:
  // Blocks until the thread has tried to open the clipboard, so held() is settled once the object
  // exists and the local promise is still there when the thread fulfils it.
  ClipboardHolder() {
    std::promise<bool> opened;
    auto result = opened.get_future();
    thread_ = std::thread([this, &opened] {
      // The thread needs a window of its own: OpenClipboard fails for others while a different
      // window has the clipboard open, even inside one process.
      HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      opened.set_value(window && OpenClipboard(window));
      release_.get_future().wait();
      CloseClipboard();
      if (window) DestroyWindow(window);
    });
    held_ = result.get();
  }
  ~ClipboardHolder() { release(); }
  bool held() const { return held_; }
  // Can be called twice: after the join the thread is no longer joinable, so a second set_value,
  // which would throw, is not reached. The join also means the clipboard is closed when this
  // returns.
  void release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
  bool held_ = false;
};

// Asks for presence only, which does not make a late format render. False also comes back when the
// clipboard cannot be opened.
bool has_format(UINT format) {
  if (!OpenClipboard(nullptr)) return false;
  const bool available = IsClipboardFormatAvailable(format);
  CloseClipboard();
  return available;
}

TEST(ClipboardTextTest, TextRoundTripsExactly) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  const std::u16string texts[] = {
      u"plain",
      u"\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u0645\u064e\u0631\u0652\u062d\u064e\u0628\u064b\u0627",
      u"line one\r\nline two",
      std::u16string(1, u'\xD800') + u"x" + std::u16string(1, u'\xDC00'),  // unpaired surrogates
      u"\U0001F600",
  };
  for (const auto& text : texts) {
    clipboard.write_text(text);
    EXPECT_EQ(clipboard.read_text(), text);
  }
  EXPECT_EQ(clock.sleeps, 0);
}

// Another program's copy: each format's bytes, set as that program sets them (owner NULL).
using Formats = std::vector<std::pair<UINT, std::string>>;

void copy_as_another_program(const Formats& formats) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  for (const auto& [format, bytes] : formats) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    // On success the system owns the memory and it must not be freed here; only a refused block is
    // still ours.
    if (!SetClipboardData(format, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

// Empty when the clipboard cannot be opened, the format is absent or its memory cannot be locked.
// Asking for the data makes a late owner render it, unlike has_format.
std::optional<std::string> clipboard_bytes(UINT format) {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> bytes;
  if (HANDLE data = GetClipboardData(format)) {
    const auto* p = static_cast<const char*>(GlobalLock(data));
    if (p) bytes = std::string(p, GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

// Two bytes per code unit in memory order plus a two-byte NUL, as CF_UNICODETEXT holds them:
// u"new" gives 3 * 2 + 2 = 8 bytes.
std::string utf16_bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2) + std::string(2, '\0');
}

TEST(ClipboardTextTest, ReadsTheTextUpToItsFirstNul) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  // The first block is 14 + 12 = 26 bytes with a NUL after "before"; the second ends in five NUL
  // units. Reading by block size would return the extra units as text.
  const std::pair<std::string, std::u16string> blocks[] = {
      {utf16_bytes(u"before") + utf16_bytes(u"after"), u"before"},  // what follows the NUL is not text
      {utf16_bytes(u"padded") + std::string(8, '\0'), u"padded"},
  };
  for (const auto& [bytes, text] : blocks) {
    copy_as_another_program({{CF_UNICODETEXT, bytes}});
    EXPECT_EQ(clipboard.read_text(), text);
  }
}

// Swapping the converted text in and the copied text back keeps the copy's other formats, and
// every write is Mirvane's own, marked out of clipboard history.
TEST(ClipboardTextTest, SwappingBackRestoresEveryFormatOfTheCopy) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  const UINT sheet = RegisterClipboardFormatW(L"Mirvane test spreadsheet");
  const std::string html_bytes = "Version:0.9\r\n<b>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</b>";
  // The explicit length keeps the zero bytes; built from the literal alone, the string would stop
  // after its first byte.
  const std::string sheet_bytes("\x01\x00\x02\x00\xff", 5);
  copy_as_another_program({{html, html_bytes}, {CF_UNICODETEXT, utf16_bytes(u"\u05e9\u05dc\u05d5\u05dd")}, {sheet, sheet_bytes}});

  clipboard.write_conversion(u"\u05dd\u05d5\u05dc\u05e9");
  EXPECT_EQ(clipboard.read_text(), u"\u05dd\u05d5\u05dc\u05e9");
  EXPECT_FALSE(has_format(html)) << "the converted text goes on without the copy's unconverted HTML";
  HWND owner = nullptr;
  if (OpenClipboard(nullptr)) {
    owner = GetClipboardOwner();
    CloseClipboard();
  }
  DWORD owner_process = 0;
  GetWindowThreadProcessId(owner, &owner_process);
  EXPECT_EQ(owner_process, GetCurrentProcessId()) << "written without an owner window of ours";
  EXPECT_EQ(clipboard_bytes(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory")), std::string(4, '\0'));
  EXPECT_TRUE(has_format(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing")));

  // Back and forth: the copy stays kept while only Mirvane writes.
  for (int round = 0; round < 2; ++round) {
    // Writing the kept copy's own text is what brings its HTML and sheet bytes back along with it.
    clipboard.write_text(u"\u05e9\u05dc\u05d5\u05dd");
    EXPECT_EQ(clipboard.read_text(), u"\u05e9\u05dc\u05d5\u05dd");
    EXPECT_EQ(clipboard_bytes(html), html_bytes);
    EXPECT_EQ(clipboard_bytes(sheet), sheet_bytes);
    EXPECT_EQ(clipboard_bytes(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory")), std::string(4, '\0'));
    clipboard.write_conversion(u"\u05dd\u05d5\u05dc\u05e9");
  }

  // A new copy by another program replaces the kept one.
  copy_as_another_program({{CF_UNICODETEXT, utf16_bytes(u"new")}});
  // Here "new" becomes the kept copy, which has text alone. The old text written next no longer
  // matches it, so the HTML of the first copy must not come back.
  clipboard.write_conversion(u"converted");
  clipboard.write_text(u"\u05e9\u05dc\u05d5\u05dd");
  EXPECT_FALSE(has_format(html));
  clipboard.write_text(u"new");
  EXPECT_EQ(clipboard.read_text(), u"new");
}

// Another program's copy offered late, as spreadsheets and word processors offer theirs: a window
// on a thread of its own renders each format only when asked for it, and counts.
class LateCopy {
 public:
  explicit LateCopy(Formats formats) : formats_(std::move(formats)) {
    std::promise<bool> offered;
    auto result = offered.get_future();
    thread_ = std::thread([this, &offered] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = window_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"MirvaneTestLateCopy";
      RegisterClassW(&wc);
      thread_id_ = GetCurrentThreadId();
      HWND window = CreateWindowExW(0, wc.lpszClassName, L"late", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      // Emptying the clipboard after opening it for this window makes the window its owner, the
      // one that gets WM_RENDERFORMAT.
      const bool ok = window && OpenClipboard(window) && EmptyClipboard();
      if (ok) {
        // A null handle promises the format without data; the system asks for it when a program
        // first reads it.
        for (const auto& [format, bytes] : formats_) SetClipboardData(format, nullptr);
        CloseClipboard();
      }
      offered.set_value(ok);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (window) DestroyWindow(window);
    });
    offered_ = result.get();
  }
  ~LateCopy() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool offered() const { return offered_; }
  // A format never asked for counts as 0. The lock is needed because the window's thread does the
  // counting.
  int renders(UINT format) {
    std::lock_guard lock(mutex_);
    return renders_[format];
  }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for messages sent while the window is being created, before the pointer is stored;
    // those go to the default procedure.
    auto* self = reinterpret_cast<LateCopy*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_RENDERFORMAT && self) {
      const UINT format = static_cast<UINT>(wparam);
      {
        std::lock_guard lock(self->mutex_);
        ++self->renders_[format];
      }
      for (const auto& [f, bytes] : self->formats_) {
        if (f != format) continue;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
        // No OpenClipboard here: the program asking for the data has the clipboard open already,
        // and a second open would fail.
        if (!SetClipboardData(format, memory)) GlobalFree(memory);
      }
      return 0;
    }
    // Sent when an owner is about to go with formats still unrendered; supplying none lets them
    // lapse and leaves the counts alone.
    if (message == WM_RENDERALLFORMATS) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
  }

  Formats formats_;
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool offered_ = false;
  std::mutex mutex_;
  std::map<UINT, int> renders_;
};

// Putting the conversion in place of a copy offered late asks for its text alone: the copying
// program renders nothing else (a workbook's "Embed Source" may be tens of megabytes), and the
// converted text carries the locale of its letters, so the CF_TEXT made from it is Hebrew.
TEST(ClipboardTextTest, ConversionRendersNothingButTheTextAndCarriesItsLocale) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  const UINT embed = RegisterClipboardFormatW(L"Embed Source");
  LateCopy copy({{CF_UNICODETEXT, utf16_bytes(u"\u05e9\u05dc\u05d5\u05dd")},
                 {html, "Version:0.9\r\n<b>x</b>"},
                 {embed, std::string(1 << 20, 'w')}});
  ASSERT_TRUE(copy.offered());

  const ClipboardText::Copy read = clipboard.read_copy();
  EXPECT_EQ(read.text, u"\u05e9\u05dc\u05d5\u05dd");
  EXPECT_FALSE(read.excluded);
  EXPECT_FALSE(clipboard.write_conversion(u"\u05dd\u05d5\u05dc\u05e9").formats_dropped);
  EXPECT_EQ(copy.renders(html), 0);
  EXPECT_EQ(copy.renders(embed), 0);
  EXPECT_EQ(copy.renders(CF_UNICODETEXT), 1);

  const DWORD hebrew = 0x040D;
  const std::optional<std::string> locale = clipboard_bytes(CF_LOCALE);
  ASSERT_TRUE(locale.has_value());
  // Only the first four bytes are compared, the LCID with its low byte first, so a block rounded
  // up in size still matches.
  EXPECT_EQ(locale->substr(0, sizeof hebrew), std::string(reinterpret_cast<const char*>(&hebrew), sizeof hebrew));
  const std::optional<std::string> ansi = clipboard_bytes(CF_TEXT);
  ASSERT_TRUE(ansi.has_value());
  EXPECT_EQ(ansi->substr(0, 4), "\xed\xe5\xec\xf9") << "code page 1255";

  // Back to the copy's text: the text alone, none of its late formats asked for.
  clipboard.write_text(u"\u05e9\u05dc\u05d5\u05dd");
  EXPECT_EQ(clipboard.read_text(), u"\u05e9\u05dc\u05d5\u05dd");
  EXPECT_FALSE(has_format(html));
  EXPECT_EQ(copy.renders(html), 0);
  EXPECT_EQ(copy.renders(embed), 0);
}

TEST(ClipboardTextTest, ReadsTheExclusionMarkOfAnotherProgramsCopyOnly) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  const UINT mark = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
  copy_as_another_program({{CF_UNICODETEXT, utf16_bytes(u"secret")}, {mark, std::string(4, '\0')}});
  EXPECT_TRUE(clipboard.read_copy().excluded);
  copy_as_another_program({{CF_UNICODETEXT, utf16_bytes(u"plain")}});
  EXPECT_FALSE(clipboard.read_copy().excluded);
  clipboard.write_text(u"ours");  // Mirvane marks its own writes
  EXPECT_FALSE(clipboard.read_copy().excluded);
}

TEST(ClipboardTextTest, WritingReplacesEveryFormatAndEmptyTextLeavesTheClipboardEmpty) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  Win32PictureClipboard pictures(clock);
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  pictures.put_pictures(bytes, bytes);
  clipboard.write_text(u"text");
  EXPECT_FALSE(has_format(RegisterClipboardFormatW(L"PNG")));
  EXPECT_TRUE(has_format(CF_UNICODETEXT));

  // Empty text clears the clipboard without adding an empty text entry, and reading then gives an
  // empty string, not an error.
  clipboard.write_text(u"");
  EXPECT_FALSE(has_format(CF_UNICODETEXT));
  EXPECT_EQ(clipboard.read_text(), u"");
}

TEST(ClipboardTextTest, WaitsWhileAnotherThreadHoldsTheClipboardOpen) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  clipboard.write_text(u"kept");
  ClipboardHolder holder;
  ASSERT_TRUE(holder.held());
  clock.on_sleep = [&](int n) {
    // Tries 1 to 3 fail, each followed by a sleep; the release during the third lets try 4
    // succeed. The holder never empties the clipboard, so the text survives.
    if (n == 3) holder.release();
  };
  EXPECT_EQ(clipboard.read_text(), u"kept");
  EXPECT_EQ(clock.sleeps, 3);
}

TEST(ClipboardTextTest, FailsAfterTenTriesWhenTheClipboardStaysHeld) {
  ScriptedClock clock;
  Win32ClipboardText clipboard(clock);
  Win32PictureClipboard pictures(clock);
  ClipboardHolder holder;
  ASSERT_TRUE(holder.held());
  EXPECT_THROW(clipboard.read_text(), PlatformError);
  // Ten tries have nine waits between them; the last failure throws without another sleep. Checked
  // here because the calls below add to the same count.
  EXPECT_EQ(clock.sleeps, 9);
  EXPECT_THROW(clipboard.write_text(u"x"), PlatformError);
  const std::uint8_t bytes[] = {1};
  EXPECT_THROW(pictures.put_pictures(bytes, bytes), PlatformError);
  holder.release();
  // Every failed call left the clipboard closed.
  EXPECT_NO_THROW(clipboard.write_text(u"after"));
  EXPECT_EQ(clipboard.read_text(), u"after");
}

TEST(PictureClipboardTest, HoldsThePngAndDibFormatsAndNoText) {
  ScriptedClock clock;
  Win32ClipboardText text(clock);
  Win32PictureClipboard pictures(clock);
  text.write_text(u"to be replaced");
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
  // A 40-byte header and one pixel row: 1 pixel * 24 bits is 3 bytes, padded to 4. The fields are
  // little-endian, so setting the low byte is enough for these small values.
  std::vector<std::uint8_t> dib(40 + 4, 0);
  dib[0] = 40;                      // biSize
  dib[4] = 1;                       // biWidth
  dib[8] = 1;                       // biHeight
  dib[12] = 1;                      // biPlanes
  dib[14] = 24;                     // biBitCount
  dib[40] = dib[41] = dib[42] = 0xFF;
  pictures.put_pictures(png, dib);

  const UINT png_format = RegisterClipboardFormatW(L"PNG");
  EXPECT_TRUE(has_format(png_format));
  EXPECT_TRUE(has_format(CF_DIB));
  EXPECT_FALSE(has_format(CF_UNICODETEXT));
  EXPECT_FALSE(has_format(CF_TEXT));
  EXPECT_EQ(text.read_text(), u"");

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(png_format);
  ASSERT_NE(data, nullptr);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + png.size()), png);
  GlobalUnlock(data);
  CloseClipboard();
}

}  // namespace
}  // namespace mirvane::win32
