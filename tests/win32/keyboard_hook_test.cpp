// The keyboard hook on the real (Wine) input system: keys are injected with SendInput the way an
// on-screen keyboard would, and a window of this test, in front, records what reaches it.
// Needs a display; the waits below are bounded waits for real input, not timing assertions.
#include "platform/win32/win32_keyboard_hook.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_macro_sender.h"
#include "text/utf.h"

namespace mirvane::win32 {
namespace {

using Strings = std::vector<std::string>;

// What the hook reported, from its dispatch thread.
class Recorder {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  Strings entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  bool contains(const std::string& entry) {
    const Strings e = entries();
    return std::find(e.begin(), e.end(), entry) != e.end();
  }

 private:
  std::mutex mutex_;
  Strings entries_;
};

// A top-level window in front that records its key-downs ("vk:25") and characters ("char:x").
class KeyWindow {
 public:
  KeyWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MirvaneHookTestWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"hook test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  ~KeyWindow() {
    if (window_) DestroyWindow(window_);
  }
  bool ok() const { return window_ != nullptr; }
  const Strings& received() const { return received_; }
  // Puts the window in front with an empty record.
  void begin() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    pump_until([] { return false; }, 50);
    received_.clear();
    chords_.clear();
  }

  // Handles this thread's messages until `done` holds or about `limit_ms` have passed.
  template <typename Done>
  bool pump_until(Done done, DWORD limit_ms = 10000) {
    const ULONGLONG end = GetTickCount64() + limit_ms;
    while (!done()) {
      if (GetTickCount64() > end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  }
  bool has_received(const std::string& entry) const {
    return std::find(received_.begin(), received_.end(), entry) != received_.end();
  }
  // Each key-down with the modifiers the window saw held for it: "ctrl+shift+vk:36".
  const Strings& chords() const { return chords_; }

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<KeyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (self && wparam != VK_PACKET) {
          self->received_.push_back("vk:" + std::to_string(wparam));
          std::string chord;
          if (GetKeyState(VK_CONTROL) & 0x8000) chord += "ctrl+";
          if (GetKeyState(VK_SHIFT) & 0x8000) chord += "shift+";
          if (GetKeyState(VK_MENU) & 0x8000) chord += "alt+";
          self->chords_.push_back(chord + self->received_.back());
        }
        return 0;
      case WM_CHAR:
      case WM_SYSCHAR:
        if (self) self->received_.push_back("char:" + utf16_to_utf8(std::u16string(1, static_cast<char16_t>(wparam))));
        return 0;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        return 0;  // no menu mode for Alt
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  HWND window_ = nullptr;
  Strings received_;
  Strings chords_;
};

INPUT user_key(WORD vk, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;  // dwExtraInfo 0: another program's key, typed for the user
}

// Sends keys from another thread, as another program would.
void send_as_other_program(std::vector<INPUT> inputs) {
  std::thread([&] { SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)); }).join();
}

std::vector<INPUT> unicode_tap(char16_t unit) {
  return {user_key(0, unit, KEYEVENTF_UNICODE), user_key(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)};
}

std::vector<INPUT> vk_tap(WORD vk) { return {user_key(vk, 0, 0), user_key(vk, 0, KEYEVENTF_KEYUP)}; }

std::vector<INPUT> operator+(std::vector<INPUT> a, const std::vector<INPUT>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kVkLeft = "vk:" + std::to_string(VK_LEFT);
const std::string kVkBack = "vk:" + std::to_string(VK_BACK);
const std::string kVkHome = "vk:" + std::to_string(VK_HOME);
const std::string kVkEnd = "vk:" + std::to_string(VK_END);
const std::string kVkZ = "vk:" + std::to_string('Z');
const std::string kMarker = "z";  // the last key of every test

class KeyboardHookTest : public ::testing::Test {
 protected:
  // One window for the suite: destroying a window takes Wine about 2 s.
  static void SetUpTestSuite() { shared_window = new KeyWindow; }
  static void TearDownTestSuite() {
    delete shared_window;
    shared_window = nullptr;
  }
  void SetUp() override {
    if (!window_.ok()) GTEST_SKIP() << "no display";
    window_.begin();
    hook_.subscribe_key_down([this](const KeyEvent& e) { reported_.add(e.name); });
  }
  // Sends the marker and waits until both the hook and the window have seen it.
  void finish() {
    send_as_other_program(vk_tap('Z'));
    ASSERT_TRUE(window_.pump_until([&] { return reported_.contains(kMarker) && window_.has_received("char:z"); }))
        << "the marker key never arrived";
  }

  static inline KeyWindow* shared_window = nullptr;
  KeyWindow& window_ = *shared_window;
  Win32KeyboardHook hook_;
  Recorder reported_;
};

TEST_F(KeyboardHookTest, ReportsUserKeysAndNeverItsOwn) {
  send_as_other_program(unicode_tap(u'\u05d0'));
  hook_.type_text(U"\u05d1");
  hook_.tap("left");
  hook_.tap("\u05d2");
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"\u05d0", kMarker}));
  EXPECT_EQ(window_.received(), (Strings{"char:\u05d0", "char:\u05d1", kVkLeft, "char:\u05d2", kVkZ, "char:z"}));
}

TEST_F(KeyboardHookTest, CorrectionsSentByTheHandlerArriveAfterTheUsersKey) {
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (e.name == "\u05e9") hook_.tap("left");
  });
  send_as_other_program(unicode_tap(u'\u05e9'));
  ASSERT_TRUE(window_.pump_until([&] { return window_.has_received(kVkLeft); }));
  send_as_other_program(unicode_tap(u'\u05dc'));
  finish();
  EXPECT_EQ(window_.received(), (Strings{"char:\u05e9", kVkLeft, "char:\u05dc", kVkZ, "char:z"}));
}

TEST_F(KeyboardHookTest, HotkeyRunsAfterTheKeyDownHandlerAndTheApplicationStillGetsTheKeys) {
  hook_.bind_hotkey("ctrl+a", [this] { reported_.add("hotkey ctrl+a"); });
  // The second 'A' down is an auto-repeat: reported, but the hotkey does not fire again.
  send_as_other_program({user_key(VK_LCONTROL, 0, 0), user_key('A', 0, 0), user_key('A', 0, 0),
                         user_key('A', 0, KEYEVENTF_KEYUP), user_key(VK_LCONTROL, 0, KEYEVENTF_KEYUP)});
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"ctrl", "a", "hotkey ctrl+a", "a", kMarker}));
  EXPECT_TRUE(window_.has_received("vk:65"));
}

TEST_F(KeyboardHookTest, InterceptedKeyReachesOnlyItsHandlerUntilReleased) {
  const auto handle = hook_.intercept_key("backspace", [this] { reported_.add("intercepted"); });
  send_as_other_program(vk_tap(VK_BACK));
  hook_.tap("backspace");  // the engine's own Backspace is not intercepted
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"intercepted", kMarker}));
  EXPECT_EQ(std::count(window_.received().begin(), window_.received().end(), kVkBack), 1);

  // Ctrl+Backspace: the handler sees Ctrl held (it lets that combination through).
  hook_.release_hook(handle);
  const auto ctrl_handle =
      hook_.intercept_key("backspace", [this] { reported_.add(hook_.is_held("ctrl") ? "ctrl held" : "ctrl up"); });
  send_as_other_program(std::vector<INPUT>{user_key(VK_LCONTROL, 0, 0)} + vk_tap(VK_BACK));
  ASSERT_TRUE(window_.pump_until([&] { return reported_.entries().size() == 4; }));  // then "ctrl", "ctrl held"
  send_as_other_program({user_key(VK_LCONTROL, 0, KEYEVENTF_KEYUP)});
  EXPECT_EQ(reported_.entries().back(), "ctrl held");

  hook_.release_hook(ctrl_handle);
  send_as_other_program(vk_tap(VK_BACK));
  send_as_other_program(vk_tap('Z'));
  ASSERT_TRUE(window_.pump_until([&] { return std::count(window_.received().begin(), window_.received().end(), kVkBack) == 2; }));
}

TEST_F(KeyboardHookTest, SwapActsOnUserKeysOnly) {
  hook_.swap_key("home", "end");
  send_as_other_program(vk_tap(VK_HOME));
  hook_.tap("home");
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"end", kMarker}));
  EXPECT_EQ(window_.received(), (Strings{kVkEnd, kVkHome, kVkZ, "char:z"}));
}

TEST_F(KeyboardHookTest, ReportsMacroKeysButItsAltAndAPlainCharacter) {
  Win32MacroSender macro;
  {
    MacroSender::Hold shift(macro, "shift");
    macro.press("home");
    macro.release("home");
  }
  {
    MacroSender::Hold alt(macro, "alt_l");
    macro.press("e");
    macro.release("e");
  }
  macro.press("\ufefb");
  macro.release("\ufefb");
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"shift", "home", "e", kMarker}));
  EXPECT_TRUE(window_.has_received("char:\ufefb"));
}

// AltGr comes as a left Ctrl and the right Alt with one time stamp: with Shift it is not the
// Ctrl+Shift+Alt hotkey, and its Ctrl is not held for the engine. A real Ctrl is.
TEST_F(KeyboardHookTest, AltGrsCtrlNeitherCompletesAHotkeyNorCountsAsHeld) {
  hook_.bind_hotkey("ctrl+shift+alt", [this] { reported_.add("hotkey"); });
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (e.name == "alt") reported_.add(hook_.is_held("ctrl") ? "ctrl held" : "ctrl not held");
  });
  for (const bool altgr : {true, false}) {
    SCOPED_TRACE(altgr ? "AltGr" : "Ctrl, then the right Alt");
    const std::size_t before = reported_.entries().size();
    INPUT ctrl = user_key(VK_LCONTROL, 0x1D, 0), alt = user_key(VK_RMENU, 0x38, KEYEVENTF_EXTENDEDKEY);
    ctrl.ki.time = 5000;
    alt.ki.time = altgr ? 5000 : 5040;
    send_as_other_program({user_key(VK_LSHIFT, 0x2A, 0), ctrl, alt});
    ASSERT_TRUE(window_.pump_until([&] { return reported_.entries().size() >= before + 4; }));
    send_as_other_program({user_key(VK_RMENU, 0x38, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP),
                           user_key(VK_LCONTROL, 0x1D, KEYEVENTF_KEYUP), user_key(VK_LSHIFT, 0x2A, KEYEVENTF_KEYUP)});
    finish();
    const Strings all = reported_.entries();
    const Strings these(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    if (altgr)
      EXPECT_EQ(these, (Strings{"shift", "ctrl", "alt", "ctrl not held", kMarker}));
    else
      EXPECT_EQ(these, (Strings{"shift", "ctrl", "alt", "ctrl held", "hotkey", kMarker}));
  }
}

// Keys held by type-ahead are sent again later, one key-down at a time; AltGr's pair keeps its
// one time stamp, so its Ctrl is still not taken for the user's.
TEST_F(KeyboardHookTest, AltGrHeldByTypeAheadStillComesAsAltGr) {
  std::atomic<bool> hold{true};
  std::atomic<int> held{0};
  hook_.set_type_ahead([&] { return hold.load(); }, [&] { ++held; });
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (e.name == "alt") reported_.add(hook_.is_held("ctrl") ? "ctrl held" : "ctrl not held");
  });
  INPUT ctrl = user_key(VK_LCONTROL, 0x1D, 0), alt = user_key(VK_RMENU, 0x38, KEYEVENTF_EXTENDEDKEY);
  ctrl.ki.time = alt.ki.time = 7000;
  send_as_other_program({ctrl, alt});
  ASSERT_TRUE(window_.pump_until([&] { return held.load() >= 2; })) << "the keys were not held";
  hold = false;
  std::atomic<bool> replayed{false};
  std::thread replay([&] {
    // The clock moves on between the two, as it does when the engine's corrections take time.
    for (bool more = hook_.replay_held_key(); more; more = hook_.replay_held_key()) {
      const ULONGLONG tick = GetTickCount64();
      while (GetTickCount64() < tick + 20) std::this_thread::yield();
    }
    replayed = true;
  });
  const bool done = window_.pump_until([&] { return replayed.load(); });
  replay.join();
  ASSERT_TRUE(done);
  send_as_other_program({user_key(VK_RMENU, 0x38, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP),
                         user_key(VK_LCONTROL, 0x1D, KEYEVENTF_KEYUP)});
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"ctrl", "alt", "ctrl not held", kMarker}));
}

// SendInput combines its keys with whatever the user holds: a correction's Left under a held
// Shift would select, and a macro started by Ctrl+Shift+Left would send Ctrl+Shift+Home.
TEST_F(KeyboardHookTest, CorrectionsAndMacroKeysReachTheWindowAsPlainKeysWhileTheUserHoldsModifiers) {
  const std::vector<std::vector<WORD>> holds = {{VK_LSHIFT}, {VK_LCONTROL, VK_LSHIFT}, {VK_RCONTROL}};
  for (const auto& held : holds) {
    SCOPED_TRACE(testing::PrintToString(held));
    window_.begin();
    std::vector<INPUT> down, up;
    for (const WORD vk : held) {
      const DWORD extended = vk == VK_RCONTROL ? KEYEVENTF_EXTENDEDKEY : 0;
      const WORD scan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
      down.push_back(user_key(vk, scan, extended));
      up.insert(up.begin(), user_key(vk, scan, extended | KEYEVENTF_KEYUP));
    }
    send_as_other_program(down);
    for (const WORD vk : held) ASSERT_TRUE(GetAsyncKeyState(vk) & 0x8000) << "the user's key " << vk << " is not down";
    hook_.tap("left");
    hook_.type_text(U"(");
    for (const WORD vk : held) EXPECT_TRUE(GetAsyncKeyState(vk) & 0x8000) << "the user's key " << vk << " was not restored";
    Win32MacroSender macro;
    macro.press("end");
    macro.release("end");
    {
      MacroSender::Hold shift(macro, "shift");
      macro.press("home");
      macro.release("home");
    }
    ASSERT_TRUE(window_.pump_until([&] { return window_.has_received(kVkHome); }));
    send_as_other_program(up);
    finish();

    Strings engine_chords;
    for (const std::string& chord : window_.chords())
      if (chord.find(kVkLeft) != std::string::npos || chord.find(kVkEnd) != std::string::npos ||
          chord.find(kVkHome) != std::string::npos)
        engine_chords.push_back(chord);
    EXPECT_EQ(engine_chords, (Strings{kVkLeft, kVkEnd, "shift+" + kVkHome}));
    EXPECT_TRUE(window_.has_received("char:("));
  }
}

}  // namespace
}  // namespace mirvane::win32
