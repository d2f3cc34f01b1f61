// The keyboard hook on the real (Wine) input system: keys are injected with SendInput the way an
// on-screen keyboard would, and a window of this test, in front, records what reaches it.
// Needs a display; the waits below are bounded waits for real input, not timing assertions.
#include "platform/win32/win32_keyboard_hook.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/key_names.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_mouse_listener.h"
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
  explicit KeyWindow(int x = 10) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MirvaneHookTestWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"hook test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 10, 300, 200,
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
  HWND handle() const { return window_; }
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

// A correction: a key by its word ("left"), or the characters a tap types.
void tap(KeyOutput& out, std::string_view name) {
  KeySteps steps;
  if (word_key(name) != 0) steps.tap(name);
  else steps.tap_chars(utf8_to_u32(name));
  out.send(steps);
}

void type_text(KeyOutput& out, std::u32string_view text) {
  KeySteps steps;
  steps.text(text);
  out.send(steps);
}

// A macro key, pressed and released, while the steps hold `modifier` (none when empty).
void add_macro_key(KeySteps& steps, std::string_view key, std::string_view modifier = {}) {
  if (!modifier.empty()) steps.hold_down(modifier);
  steps.press(key);
  steps.release(key);
  if (!modifier.empty()) steps.hold_up(modifier);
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
    hook_.subscribe_key_down([this](const KeyEvent& e) { reported_.add(key_event_name(e)); });
  }
  // Sends the marker and waits until both the hook and the window have seen it.
  void finish() {
    send_as_other_program(vk_tap('Z'));
    ASSERT_TRUE(window_.pump_until([&] { return reported_.contains(kMarker) && window_.has_received("char:z"); }))
        << "the marker key never arrived";
  }

  static inline KeyWindow* shared_window = nullptr;
  KeyWindow& window_ = *shared_window;
  std::unique_ptr<Win32KeyboardHook> owned_hook_ = std::make_unique<Win32KeyboardHook>();
  Win32KeyboardHook& hook_ = *owned_hook_;  // not to be used once a test removed it
  Recorder reported_;
};

TEST_F(KeyboardHookTest, ReportsUserKeysAndNeverItsOwn) {
  send_as_other_program(unicode_tap(u'\u05d0'));
  type_text(hook_, U"\u05d1");
  tap(hook_, "left");
  tap(hook_, "\u05d2");
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"\u05d0", kMarker}));
  EXPECT_EQ(window_.received(), (Strings{"char:\u05d0", "char:\u05d1", kVkLeft, "char:\u05d2", kVkZ, "char:z"}));
}

// The handlers get the key-down typed: the key whatever the layout, its scan code, what it typed,
// the modifiers at it and who sent it.
TEST_F(KeyboardHookTest, ReportsEachKeyDownAsATypedEvent) {
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (e.key != Key::A && e.key != Key::Other) return;
    char line[64];
    std::snprintf(line, sizeof line, "key %d scan %02x ctrl %d shift %d other %d", static_cast<int>(e.key),
                  static_cast<unsigned>(e.scan), e.ctrl(), (e.modifiers & kModShift) != 0,
                  e.origin == KeyOrigin::OtherProgram);
    reported_.add(line);
  });
  send_as_other_program({user_key(VK_LSHIFT, 0x2A, 0), user_key('A', 0x1E, 0), user_key('A', 0x1E, KEYEVENTF_KEYUP),
                         user_key(VK_LSHIFT, 0x2A, KEYEVENTF_KEYUP)});
  send_as_other_program(unicode_tap(u'\u05d0'));
  finish();
  char a[64], packet[64];
  std::snprintf(a, sizeof a, "key %d scan 1e ctrl 0 shift 1 other 1", static_cast<int>(Key::A));
  std::snprintf(packet, sizeof packet, "key %d scan 5d0 ctrl 0 shift 0 other 1", static_cast<int>(Key::Other));
  EXPECT_EQ(reported_.entries(), (Strings{"shift", "A", a, "\u05d0", packet, kMarker}));
}

TEST_F(KeyboardHookTest, CorrectionsSentByTheHandlerArriveAfterTheUsersKey) {
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (key_event_name(e) == "\u05e9") tap(hook_, "left");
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
  const auto handle = hook_.intercept_key("backspace", [this](const KeyEvent&) { reported_.add("intercepted"); });
  send_as_other_program(vk_tap(VK_BACK));
  tap(hook_, "backspace");  // the engine's own Backspace is not intercepted
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"intercepted", kMarker}));
  EXPECT_EQ(std::count(window_.received().begin(), window_.received().end(), kVkBack), 1);

  // Ctrl+Backspace: the handler sees Ctrl held (it lets that combination through).
  hook_.release_hook(handle);
  const auto ctrl_handle =
      hook_.intercept_key("backspace", [this](const KeyEvent& e) { reported_.add(e.ctrl() ? "ctrl held" : "ctrl up"); });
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
  tap(hook_, "home");
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"end", kMarker}));
  EXPECT_EQ(window_.received(), (Strings{kVkEnd, kVkHome, kVkZ, "char:z"}));
}

TEST_F(KeyboardHookTest, ReportsMacroKeysButItsAltAndAPlainCharacter) {
  KeySteps macro;
  add_macro_key(macro, "home", "shift");
  add_macro_key(macro, "e", "alt_l");
  macro.press_chars(U"\ufefb");
  macro.release_chars(U"\ufefb");
  hook_.send(macro);
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"shift", "home", "e", kMarker}));
  EXPECT_TRUE(window_.has_received("char:\ufefb"));
}

// AltGr comes as a left Ctrl and the right Alt with one time stamp: with Shift it is not the
// Ctrl+Shift+Alt hotkey, and its Ctrl is not held for the engine. A real Ctrl is.
TEST_F(KeyboardHookTest, AltGrsCtrlNeitherCompletesAHotkeyNorCountsAsHeld) {
  hook_.bind_hotkey("ctrl+shift+alt", [this] { reported_.add("hotkey"); });
  hook_.subscribe_key_down([this](const KeyEvent& e) {
    if (key_event_name(e) == "alt")
      reported_.add(std::string(e.ctrl() ? "ctrl held" : "ctrl not held") + ((e.modifiers & kModAltGr) ? ", altgr" : ""));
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
      EXPECT_EQ(these, (Strings{"shift", "ctrl", "alt", "ctrl not held, altgr", kMarker}));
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
    if (key_event_name(e) == "alt")
      reported_.add(std::string(e.ctrl() ? "ctrl held" : "ctrl not held") + ((e.modifiers & kModAltGr) ? ", altgr" : ""));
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
  EXPECT_EQ(reported_.entries(), (Strings{"ctrl", "alt", "ctrl not held, altgr", kMarker}));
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
    tap(hook_, "left");
    type_text(hook_, U"(");
    for (const WORD vk : held) EXPECT_TRUE(GetAsyncKeyState(vk) & 0x8000) << "the user's key " << vk << " was not restored";
    KeySteps macro;
    add_macro_key(macro, "end");
    add_macro_key(macro, "home", "shift");
    hook_.send(macro);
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

namespace mirvane::win32 {
namespace {

// The engine's side of type-ahead, in small: the key-down handler queues a Left after each of
// `corrected` (taking `handler_ms(name)` first, as a busy or stalled handler does), and one worker
// sends the queued Lefts, each 35 ms after taking it as the engine does, and, when none is left,
// the held keys.
class MiniEngine {
 public:
  MiniEngine(Win32KeyboardHook& hook, std::vector<std::string> corrected, std::function<DWORD(const std::string&)> handler_ms)
      : hook_(hook), corrected_(std::move(corrected)), handler_ms_(std::move(handler_ms)) {
    hook_.set_type_ahead([this] { return pending_.load() > 0; }, [this] { wake_.notify_one(); });
    hook_.subscribe_key_down([this](const KeyEvent& e) { on_key(e); });
    worker_ = std::thread([this] { run(); });
  }
  ~MiniEngine() {
    stopping_ = true;
    wake_.notify_one();
    worker_.join();
    hook_.set_type_ahead({}, {});
  }

 private:
  void on_key(const KeyEvent& e) {
    if (std::find(corrected_.begin(), corrected_.end(), key_event_name(e)) == corrected_.end()) return;
    const ULONGLONG until = GetTickCount64() + handler_ms_(key_event_name(e));
    while (GetTickCount64() < until) Sleep(1);
    std::lock_guard lock(mutex_);
    ++queued_;
    ++pending_;
    wake_.notify_one();
  }
  void run() {
    while (!stopping_) {
      bool left = false;
      {
        std::lock_guard lock(mutex_);
        if (queued_ > 0) {
          --queued_;
          left = true;
        }
      }
      if (left) {
        Sleep(35);
        tap(hook_, "left");
        --pending_;
        continue;
      }
      if (hook_.replay_held_key()) continue;
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  Win32KeyboardHook& hook_;
  std::vector<std::string> corrected_;
  std::function<DWORD(const std::string&)> handler_ms_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int queued_ = 0;
  std::atomic<int> pending_{0};
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

// What the window got, characters and Lefts ("<").
std::string typed(const Strings& received) {
  std::string out;
  for (const std::string& r : received) {
    if (r.rfind("char:", 0) == 0) out += r.substr(5);
    if (r == kVkLeft) out += "<";
  }
  return out;
}

std::size_t lefts(const Strings& received) { return static_cast<std::size_t>(std::count(received.begin(), received.end(), kVkLeft)); }

std::vector<INPUT> unicode_taps(std::u16string_view text) {
  std::vector<INPUT> out;
  for (const char16_t c : text) out = out + unicode_tap(c);
  return out;
}

// Type-ahead keeps the order of keys and corrections however long a handler takes: a key
// handed on before its correction is queued holds the next ones, and a replayed key's late
// report counts for nothing but itself.
TEST_F(KeyboardHookTest, TypeAheadKeepsKeysAndCorrectionsInOrderWhateverTheHandlersTake) {
  struct Case {
    const char* what;
    DWORD slow_ms;  // the handler of the second letter
    std::vector<std::u16string> sends;
    std::string expected;
  };
  const Case cases[] = {
      {"four keys in one SendInput, a 20 ms handler", 20, {u"\u05d0\u05d1\u05d2\u05d3"},
       "\u05d0<\u05d1<\u05d2<\u05d3<"},
      {"a handler slower than the replay's wait once, then a burst", 2400, {u"\u05d0\u05d1", u"\u05d2\u05d3\u05d4\u05d5"},
       "\u05d0<\u05d1<\u05d2<\u05d3<\u05d4<\u05d5<"},
  };
  std::atomic<DWORD> slow_ms{0};
  MiniEngine engine(hook_, {"\u05d0", "\u05d1", "\u05d2", "\u05d3", "\u05d4", "\u05d5"},
                    [&](const std::string& name) { return name == "\u05d1" ? slow_ms.load() : DWORD{20}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.begin();
    slow_ms = c.slow_ms;
    std::size_t letters = 0;
    for (const std::u16string& send : c.sends) {
      send_as_other_program(unicode_taps(send));
      letters += send.size();
      ASSERT_TRUE(window_.pump_until([&] { return lefts(window_.received()) >= letters; }))
          << typed(window_.received());
    }
    finish();
    std::string got = typed(window_.received());
    got.pop_back();  // the marker
    EXPECT_EQ(got, c.expected);
  }
}

// Another program's low-level keyboard hook, on a thread of its own. Installed after ours, it is
// called before ours.
class OtherProgramsHook {
 public:
  explicit OtherProgramsHook(HOOKPROC proc) {
    std::promise<bool> installed;
    auto result = installed.get_future();
    thread_ = std::thread([this, proc, &installed] {
      thread_id_ = GetCurrentThreadId();
      MSG msg;
      PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, proc, GetModuleHandleW(nullptr), 0);
      installed.set_value(hook != nullptr);
      if (!hook) return;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      }
      UnhookWindowsHookEx(hook);
    });
    ok_ = result.get();
  }
  ~OtherProgramsHook() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool ok_ = false;
};

// Another program's remapper, installed before ours, swaps A and B and knows its own output by
// its mark. Sent again with that mark, its keys are left alone; with ours, they were swapped back
// each time and the held keys never drained.
constexpr ULONG_PTR kRemapperMark = 0x5157;
LRESULT CALLBACK swap_a_and_b(int code, WPARAM message, LPARAM data) {
  const auto& k = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  if (code == HC_ACTION && k.dwExtraInfo != kRemapperMark && (k.vkCode == 'A' || k.vkCode == 'B')) {
    INPUT input = user_key(k.vkCode == 'A' ? 'B' : 'A', 0, message == WM_KEYUP ? KEYEVENTF_KEYUP : 0);
    input.ki.dwExtraInfo = kRemapperMark;
    SendInput(1, &input, sizeof(INPUT));
    return 1;
  }
  return CallNextHookEx(nullptr, code, message, data);
}

TEST_F(KeyboardHookTest, TypeAheadDrainsBehindARemapperThatKnowsItsKeysByTheirMark) {
  owned_hook_.reset();
  OtherProgramsHook remapper(swap_a_and_b);
  ASSERT_TRUE(remapper.ok());
  Win32KeyboardHook hook;
  hook.subscribe_key_down([this](const KeyEvent& e) { reported_.add(key_event_name(e)); });
  {
    MiniEngine engine(hook, {"a", "b"}, [](const std::string&) { return DWORD{0}; });
    // Each key comes while the last one's correction is pending, so it is held.
    std::size_t sent = 0;
    for (const WORD vk : {'A', 'B', 'A', 'B'}) {
      send_as_other_program(vk_tap(vk));
      ++sent;
      ASSERT_TRUE(window_.pump_until([&] {
        std::string chars = typed(window_.received());
        return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char c) { return c != '<'; })) >= sent;
      }, 3000)) << "the held keys never drained: " << typed(window_.received());
    }
    finish();
  }
  std::string chars = typed(window_.received());
  chars.erase(std::remove(chars.begin(), chars.end(), '<'), chars.end());
  EXPECT_EQ(chars, "babaz") << "what the remapper meant, each once";
}

// A Shift whose key-down was sent again while its key-up is still held is let go when the hook
// goes: no key is left down.
TEST_F(KeyboardHookTest, NoKeyIsLeftDownWhenTheHookGoesWithKeysHeld) {
  std::atomic<bool> hold{true};
  std::atomic<int> held{0};
  hook_.set_type_ahead([&] { return hold.load(); }, [&] { ++held; });
  const WORD shift_scan = static_cast<WORD>(MapVirtualKeyW(VK_LSHIFT, MAPVK_VK_TO_VSC));
  send_as_other_program({user_key(VK_LSHIFT, shift_scan, 0), user_key('A', 0, 0), user_key('A', 0, KEYEVENTF_KEYUP),
                         user_key(VK_LSHIFT, shift_scan, KEYEVENTF_KEYUP)});
  ASSERT_TRUE(window_.pump_until([&] { return held.load() >= 4; })) << "the keys were not held";
  hold = false;
  std::atomic<bool> replayed{false};
  std::thread replay([&] {
    hook_.replay_held_key();
    replayed = true;
  });
  const bool done = window_.pump_until([&] { return replayed.load(); });
  replay.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(GetAsyncKeyState(VK_LSHIFT) & 0x8000) << "the replay sent Shift's key-down";
  owned_hook_.reset();
  const bool released = window_.pump_until(
      [&] { return window_.has_received("char:A") && !(GetAsyncKeyState(VK_LSHIFT) & 0x8000); }, 3000);
  if (!released) send_as_other_program({user_key(VK_LSHIFT, shift_scan, KEYEVENTF_KEYUP)});
  EXPECT_TRUE(released) << "Shift was left down";
  EXPECT_TRUE(window_.has_received("char:A")) << "the held keys went on";
}

// Keys typed just before a click on another window reach the window they were typed into,
// with their corrections, before the click moves the focus.
TEST_F(KeyboardHookTest, AClickOnAnotherWindowWaitsForTheKeysTypedBeforeIt) {
  Win32MouseListener mouse;
  std::atomic<int> presses{0};
  mouse.start([&](int, int, int, bool pressed) { presses += pressed; });
  KeyWindow second(400);
  ASSERT_TRUE(second.ok());
  window_.begin();
  second.begin();
  window_.begin();
  RECT r{};
  GetWindowRect(second.handle(), &r);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  const auto button = [&](DWORD flag) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flag;
    return input;
  };
  MiniEngine engine(hook_, {"\u05d0", "\u05d1", "\u05d2"}, [](const std::string&) { return DWORD{20}; });
  send_as_other_program(unicode_taps(u"\u05d0\u05d1\u05d2") +
                        std::vector<INPUT>{button(MOUSEEVENTF_LEFTDOWN), button(MOUSEEVENTF_LEFTUP)});
  EXPECT_TRUE(window_.pump_until([&] { return presses.load() > 0 && GetForegroundWindow() == second.handle(); }))
      << "the click never reached the second window";
  window_.pump_until([&] { return lefts(window_.received()) + lefts(second.received()) >= 3; });
  EXPECT_EQ(typed(window_.received()), "\u05d0<\u05d1<\u05d2<");
  EXPECT_EQ(typed(second.received()), "");
  window_.begin();
  finish();
}

}  // namespace
}  // namespace mirvane::win32

namespace mirvane::win32 {
namespace {

// Under load a hook thread of normal priority can miss the system's hook time-out, after which
// Windows drops the hook without notice. It only hands keys on: the handlers run on another
// thread, at normal priority, since they may take their time.
TEST_F(KeyboardHookTest, TheHookThreadIsTimeCriticalAndRunsNoHandler) {
  std::atomic<DWORD> handler_thread{0};
  std::atomic<int> handler_priority{THREAD_PRIORITY_ERROR_RETURN};
  hook_.subscribe_key_down([&](const KeyEvent&) {
    handler_thread = GetCurrentThreadId();
    handler_priority = GetThreadPriority(GetCurrentThread());
  });
  finish();
  HANDLE hook_thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, hook_.hook_thread_id());
  ASSERT_NE(hook_thread, nullptr);
  EXPECT_EQ(GetThreadPriority(hook_thread), THREAD_PRIORITY_TIME_CRITICAL);
  CloseHandle(hook_thread);
  EXPECT_NE(handler_thread.load(), hook_.hook_thread_id());
  EXPECT_EQ(handler_priority.load(), THREAD_PRIORITY_NORMAL);
}

// Passes Caps Lock on to the system without calling the next hook: ours, installed before it,
// never sees the press, as it never sees one made on the secure desktop or while an elevated
// window has the input.
LRESULT CALLBACK hide_caps_lock(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode == VK_CAPITAL) return 0;
  return CallNextHookEx(nullptr, code, message, data);
}

bool caps_lock_on() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

// Caps Lock is read at each key-down, not counted from the presses the hook saw: one it missed
// leaves no drift (counted, the letters after came out in the wrong case for good).
TEST_F(KeyboardHookTest, CapsLockIsReadAtEachKeyDownSoAPressTheHookMissedLeavesNoDrift) {
  ASSERT_FALSE(caps_lock_on());
  struct TurnOff {
    KeyWindow& window;
    ~TurnOff() {
      if (!caps_lock_on()) return;
      send_as_other_program(vk_tap(VK_CAPITAL));
      window.pump_until([] { return !caps_lock_on(); }, 3000);
    }
  } turn_off{window_};
  {
    OtherProgramsHook hider(hide_caps_lock);
    ASSERT_TRUE(hider.ok());
    send_as_other_program(vk_tap(VK_CAPITAL));
    ASSERT_TRUE(window_.pump_until(caps_lock_on)) << "Caps Lock did not turn on";
  }
  send_as_other_program(vk_tap('A'));
  send_as_other_program(vk_tap(VK_CAPITAL));  // seen, and off again
  send_as_other_program(vk_tap('A'));
  finish();
  EXPECT_EQ(reported_.entries(), (Strings{"A", "caps lock", "a", kMarker}));
}

// The window in front and the window with the focus, an EDIT made by a thread of its own (as in
// windows that host their content in another thread's window).
class HostedEdit {
 public:
  explicit HostedEdit(KeyWindow& parent) : parent_(parent) {
    std::promise<HWND> made;
    auto result = made.get_future();
    thread_ = std::thread([this, &made] {
      thread_id_ = GetCurrentThreadId();
      HWND edit = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 24,
                                  parent_.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
      if (edit) SetFocus(edit);
      made.set_value(edit);
      if (!edit) return;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      DestroyWindow(edit);
      done_ = true;
    });
    // The parent's thread answers what the new child sends it meanwhile.
    parent_.pump_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    edit_ = result.get();
  }
  ~HostedEdit() {
    if (edit_) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      parent_.pump_until([&] { return done_.load(); });
    }
    thread_.join();
  }
  bool ok() const { return edit_ != nullptr; }
  DWORD thread_id() const { return thread_id_; }

 private:
  KeyWindow& parent_;
  std::thread thread_;
  DWORD thread_id_ = 0;
  HWND edit_ = nullptr;
  std::atomic<bool> done_{false};
};

// The system's desktop, recording whose layout is asked for, and by which thread.
class RecordingDesktop final : public Desktop {
 public:
  struct Ask {
    ThreadId of;
    DWORD by;
  };
  WindowHandle foreground_window() override { return real_.foreground_window(); }
  std::string window_title(WindowHandle window) override { return real_.window_title(window); }
  ThreadId window_thread(WindowHandle window) override { return real_.window_thread(window); }
  std::uintptr_t keyboard_layout(ThreadId thread) override {
    {
      std::lock_guard lock(mutex_);
      asked_.push_back({thread, GetCurrentThreadId()});
    }
    return real_.keyboard_layout(thread);
  }
  std::vector<Ask> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  Win32Desktop real_;
  std::mutex mutex_;
  std::vector<Ask> asked_;
};

// A key is named with the layout of the thread that has the focus, found as the verdict finds it,
// not with that of the window in front (a Hebrew key was named as its Latin letter there), and
// it is named off the hook thread.
TEST_F(KeyboardHookTest, KeysAreNamedWithTheLayoutOfTheThreadWithTheFocus) {
  owned_hook_.reset();
  RecordingDesktop desktop;
  Win32KeyboardHook hook(desktop);
  hook.subscribe_key_down([this](const KeyEvent& e) { reported_.add(key_event_name(e)); });
  HostedEdit edit(window_);
  ASSERT_TRUE(edit.ok());
  ASSERT_NE(edit.thread_id(), GetCurrentThreadId());
  send_as_other_program(vk_tap('A'));
  ASSERT_TRUE(window_.pump_until([&] { return reported_.contains("a"); })) << "the key was not reported";
  const std::vector<RecordingDesktop::Ask> asked = desktop.asked();
  ASSERT_FALSE(asked.empty()) << "the key was named without the desktop";
  for (const RecordingDesktop::Ask& ask : asked) {
    EXPECT_EQ(ask.of, edit.thread_id()) << "the layout of another thread than the focused window's";
    EXPECT_NE(ask.by, hook.hook_thread_id()) << "named on the hook thread";
  }
}

}  // namespace
}  // namespace mirvane::win32
