// End to end under Wine: the real Mirvane.exe, a target program with a left-to-right EDIT
// control and this driver, which plays the user through SendInput and the clipboard as an
// on-screen keyboard and another application would. The keyboard layout follows the locale the
// whole run was started with, so each suite needs its own: E2eHebrewLayout under
// LC_ALL=he_IL.UTF-8, E2eArabicLayout under LC_ALL=ar_SA.UTF-8 (scripts/wine-tests runs both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "e2e_session.h"

namespace mirvane::e2e {
namespace {

const std::wstring kTargetTitle = L"Figma - Mirvane e2e";
const std::wstring kOtherTitle = L"Notes - Mirvane e2e";

class E2eTest : public ::testing::Test {
 protected:
  E2eTest(WORD layout, const char* locale, const char* layout_id) : layout_(layout), locale_(locale), id_(layout_id) {}

  void SetUp() override {
    const auto own = LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0)));
    ASSERT_EQ(own, layout_) << "run this suite under LC_ALL=" << locale_;
  }

  // A fresh session per text: the target in front, Mirvane started by its button, the engine's
  // verdict taken for the target, then the text typed; the field must end in `shown`.
  // `held`: a modifier the user holds down the whole time (0: none).
  void expect_typed_text_shown(const std::wstring& typed, const std::wstring& shown,
                               std::chrono::milliseconds pause = 100ms, WORD held = 0) {
    SCOPED_TRACE(to_utf8(typed) + " one key every " + std::to_string(pause.count()) + " ms" +
                 (held ? " holding " + std::to_string(held) : ""));
    Session session(kTicksLogged);
    Process target = session.start_target(kTargetTitle);
    const HWND window = target.window(kTargetTitle);
    const HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    Process mirvane = session.start_mirvane();
    const MainWindow main = MainWindow::of(mirvane);
    ASSERT_NE(main.button, nullptr) << "no Start/Stop button" << session.log_tail();
    ASSERT_TRUE(click(main.button));
    ASSERT_EQ(main.status(), L"Running");

    const std::size_t offset = session.log().size();
    ASSERT_TRUE(bring_to_front(window));
    ASSERT_TRUE(session.wait_for_tick(offset, "figma - mirvane e2e", id_))
        << "no watchdog tick for the target" << session.log_tail();
    if (held) hold_key(held, true);
    type_slowly(typed, pause);

    // The last corrections go out a little after the last key.
    wait_until([&] { return window_text(edit) == shown; }, 20s);
    Sleep(500);
    if (held) hold_key(held, false);
    EXPECT_EQ(to_utf8(window_text(edit)), to_utf8(shown)) << session.log_tail();
    EXPECT_TRUE(mirvane.close(main.window)) << "Mirvane.exe did not end when its window was closed";
  }

  const std::string& layout_id() const { return id_; }

 private:
  WORD layout_;
  const char* locale_;
  std::string id_;
};

class E2eHebrewLayout : public E2eTest {
 protected:
  E2eHebrewLayout() : E2eTest(0x40d, "he_IL.UTF-8", "0x40d") {}
};

class E2eArabicLayout : public E2eTest {
 protected:
  E2eArabicLayout() : E2eTest(0x401, "ar_SA.UTF-8", "0x401") {}
};

// Mirvane started as a restart would start it, running, its window out of the target's way.
MainWindow start_running(const Session& session, Process& mirvane) {
  mirvane = session.start_mirvane({L"600", L"20", L"20"});
  MainWindow main = MainWindow::of(mirvane);
  if (main.label) wait_until([&] { return main.status() == L"Running"; }, 20s);
  return main;
}

bool has_format(const std::vector<UINT>& formats, UINT format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::string clipboard_for_message() { return to_utf8(clipboard_text().value_or(L"(no text)")); }

TEST_F(E2eHebrewLayout, TypedTextLandsInVisualOrder) {
  expect_typed_text_shown(L"שלום 123 עולם", L"םלוע 123 םולש");
  expect_typed_text_shown(L"abc שלום", L"םולש abc");
  // Enter breaks the line at its end, not at the caret left of the word.
  expect_typed_text_shown(L"שלום\nעו", L"םולש\r\nוע");
}

// The corrections reach the field as plain keys: under the held Shift a Left would select the
// character just typed, and the next one would replace it.
TEST_F(E2eHebrewLayout, TypedTextLandsInVisualOrderWhileShiftIsHeld) {
  expect_typed_text_shown(L"שלום (עו)?", L"?(וע) םולש", 100ms, VK_LSHIFT);
  expect_typed_text_shown(L"שלום\nעו", L"םולש\r\nוע", 100ms, VK_LSHIFT);
}

TEST_F(E2eHebrewLayout, FastTypingLandsAsTypedSlowly) {
  // Keys faster than the corrections' lead-in wait in the hook until the corrections are done.
  expect_typed_text_shown(L"שלום 123 עולם", L"םלוע 123 םולש", 20ms);
  expect_typed_text_shown(L"abc שלום טוב", L"בוט םולש abc", 20ms);
}

TEST_F(E2eArabicLayout, FastArabicTypingLandsAsTypedSlowly) {
  expect_typed_text_shown(L"سلام عليكم", L"\ufee2\ufedc\ufef4\ufee0\ufecb \ufee1\ufefc\ufeb3", 20ms);
}

TEST_F(E2eArabicLayout, TypedArabicLandsInContextualFormsInVisualOrder) {
  // seen (initial), lam-alef ligature (final), meem (isolated), right to left
  expect_typed_text_shown(L"سلام", L"\ufee1\ufefc\ufeb3");
  // two words, each shaped by itself
  expect_typed_text_shown(L"من لا", L"\ufefb \ufee6\ufee3");
}

TEST_F(E2eHebrewLayout, AllAppsModeReplacesCopiedTextByItsConversion) {
  Session session(nlohmann::ordered_json{{"interact_all_apps", 1}});
  Process mirvane;
  const MainWindow main = start_running(session, mirvane);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();

  copy_text(L"שלום עולם");
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"םלוע םולש"; }, 15s))
      << clipboard_for_message() << session.log_tail();
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eHebrewLayout, ConvertedTextIsSwappedInWhileATargetIsInFront) {
  Session session(kTicksLogged);
  Process other = session.start_target(kOtherTitle);
  Process target = session.start_target(kTargetTitle);
  const HWND other_window = other.window(kOtherTitle), target_window = target.window(kTargetTitle);
  Process mirvane;
  const MainWindow main = start_running(session, mirvane);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();

  // The copy comes after the tick that saw the change of window (whose swap had nothing to
  // swap), and a tick after it has captured the text.
  std::size_t offset = session.log().size();
  ASSERT_TRUE(bring_to_front(other_window));
  ASSERT_TRUE(session.wait_for_tick(offset, "notes - mirvane e2e", layout_id())) << session.log_tail();
  offset = session.log().size();
  copy_text(L"שלום עולם");
  ASSERT_TRUE(session.wait_for_tick(offset, "notes - mirvane e2e", layout_id())) << session.log_tail();
  EXPECT_EQ(clipboard_text(), L"שלום עולם") << "converted outside a target application";

  ASSERT_TRUE(bring_to_front(target_window));
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"םלוע םולש"; }, 15s))
      << clipboard_for_message() << session.log_tail();
  ASSERT_TRUE(bring_to_front(other_window));
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"שלום עולם"; }, 15s))
      << clipboard_for_message() << session.log_tail();
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eHebrewLayout, PointedTextBecomesAPngAndADibPicture) {
  Session session(nlohmann::ordered_json{{"textpic_enabled", 1}, {"debug_mode", 1}});
  Process mirvane;
  const MainWindow main = start_running(session, mirvane);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();

  const UINT png = RegisterClipboardFormatW(L"PNG");
  copy_text(L"שָׁלוֹם");
  EXPECT_TRUE(wait_until(
      [&] {
        const auto formats = clipboard_formats();
        return has_format(formats, png) && has_format(formats, CF_DIB);
      },
      20s))
      << session.log_tail();
  const auto formats = clipboard_formats();
  for (UINT text : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) EXPECT_FALSE(has_format(formats, text)) << text;

  // The two pictures are the same picture: the PNG's header and the DIB's agree on the size.
  const auto png_bytes = clipboard_bytes(png);
  const auto dib = clipboard_bytes(CF_DIB);
  ASSERT_GE(png_bytes.size(), 24u);
  ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(std::memcmp(png_bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  const auto be32 = [&](std::size_t at) {
    return static_cast<long>(png_bytes[at]) << 24 | png_bytes[at + 1] << 16 | png_bytes[at + 2] << 8 | png_bytes[at + 3];
  };
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, be32(16));
  EXPECT_EQ(std::abs(header.biHeight), be32(20));
  EXPECT_GT(header.biWidth, 16);
  const std::size_t row = (static_cast<std::size_t>(header.biWidth) * header.biBitCount / 8 + 3) / 4 * 4;
  EXPECT_GE(dib.size(), sizeof header + row * static_cast<std::size_t>(std::abs(header.biHeight)));
  EXPECT_NE(session.log().find("ZezaViRid OK: "), std::string::npos) << session.log_tail();
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eHebrewLayout, SecondCopyIsRefusedWhileTheFirstGoesOn) {
  Session session;
  Process first = session.start_mirvane();
  const MainWindow main = MainWindow::of(first);
  ASSERT_NE(main.button, nullptr) << session.log_tail();

  Process second = session.start_mirvane();
  const HWND box = second.window(L"Mirvane is already running");
  ASSERT_NE(box, nullptr) << "no refusal box" << session.log_tail();
  bool text_shown = false;
  for (HWND child = nullptr; (child = FindWindowExW(box, child, nullptr, nullptr));)
    text_shown |= window_text(child) ==
                  L"Mirvane is already running, Please close the app or end the app task using task manager";
  EXPECT_TRUE(text_shown);
  EXPECT_EQ(second.window(L"Mirvane", 0ms), nullptr) << "the second copy opened a main window";

  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(second.wait(15s).has_value()) << "the second copy did not end after its box";
  ASSERT_TRUE(first.running());
  ASSERT_TRUE(click(main.button));
  EXPECT_EQ(main.status(), L"Running");
  EXPECT_TRUE(first.close(main.window));
}

TEST_F(E2eHebrewLayout, ExitInDebugModeFirstSaysWhereTheDebugLogIs) {
  Session session(nlohmann::ordered_json{{"debug_mode", 1}});
  Process mirvane = session.start_mirvane();
  const MainWindow main = MainWindow::of(mirvane);
  ASSERT_NE(main.window, nullptr) << session.log_tail();

  PostMessageW(main.window, WM_CLOSE, 0, 0);
  const HWND box = mirvane.window(L"Debug Mode \u2014 Mirvane");
  ASSERT_NE(box, nullptr) << session.log_tail();
  const std::wstring expected =
      L"Debug log saved to:\n" + (session.folder() / "appdata" / "Mirvane" / "mirvane_debug_").wstring();
  bool shown = false;
  for (HWND child = nullptr; (child = FindWindowExW(box, child, nullptr, nullptr));)
    shown |= window_text(child).compare(0, expected.size(), expected) == 0;
  EXPECT_TRUE(shown) << "no text starting with " << to_utf8(expected);
  EXPECT_TRUE(mirvane.running()) << "ended before the user closed the notice";

  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(mirvane.wait(20s), std::optional<DWORD>(0)) << session.log_tail();
}

TEST_F(E2eHebrewLayout, HotkeyStartsAndStopsTheEngineFromAnyWindow) {
  Session session;
  Process target = session.start_target(kTargetTitle);
  Process mirvane = session.start_mirvane();
  const MainWindow main = MainWindow::of(mirvane);
  ASSERT_NE(main.label, nullptr) << session.log_tail();
  ASSERT_TRUE(bring_to_front(target.window(kTargetTitle)));
  for (const wchar_t* status : {L"Running", L"Stopped"}) {
    // The keyboard hook is installed a moment after the main window shows (later when Wine is
    // slow to start a program), and a press before that reaches no one: press again until the
    // status follows. A press the hook saw changes the status within a tick.
    bool followed = false;
    for (int press = 0; press < 8 && !followed; ++press) {
      press_keys({VK_LCONTROL, VK_LSHIFT, VK_LMENU});
      followed = wait_until([&] { return main.status() == status; }, 3s);
    }
    EXPECT_TRUE(followed) << to_utf8(status) << session.log_tail();
  }
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eHebrewLayout, RestartArgumentsPlaceTheWindowAndDecideRunningAndMinimized) {
  struct Case {
    std::vector<std::wstring> args;
    const wchar_t* status;
    bool minimized;
  };
  const Case cases[] = {
      {{L"600", L"120", L"80"}, L"Running", false},
      {{L"501", L"120", L"80"}, L"Stopped", true},
      // Two restarts: the last pair places the window, "601" anywhere still minimizes it.
      {{L"601", L"10", L"10", L"600", L"120", L"80"}, L"Running", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.args[0]));
    Session session;
    Process mirvane = session.start_mirvane(c.args);
    const MainWindow main = MainWindow::of(mirvane);
    ASSERT_NE(main.label, nullptr) << session.log_tail();
    const auto top_left = [&] {
      RECT rect{};
      GetWindowRect(main.window, &rect);
      return std::pair<long, long>{rect.left, rect.top};
    };
    EXPECT_TRUE(wait_until([&] { return (IsIconic(main.window) != 0) == c.minimized; }, 20s));
    // A minimized window has no place on the screen; where it comes back is what counts.
    if (c.minimized) PostMessageW(main.window, WM_SYSCOMMAND, SC_RESTORE, 0);
    wait_until([&] { return !IsIconic(main.window) && top_left() == std::pair<long, long>{120, 80}; }, 20s);
    EXPECT_EQ(top_left(), (std::pair<long, long>{120, 80}));
    EXPECT_EQ(main.status(), c.status);
    EXPECT_TRUE(mirvane.close(main.window));
  }
}

}  // namespace
}  // namespace mirvane::e2e
