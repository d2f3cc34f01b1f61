#include "platform/win32/win32_keyboard_hook.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/key_table.h"
#include "platform/win32/hook_upkeep_loop.h"
#include "platform/win32/key_input.h"
#include "platform/win32/key_names.h"
#include "platform/win32/key_source.h"
#include "platform/win32/process_entry.h"
#include "platform/win32/type_ahead.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_error.h"
#include "platform/win32_rules/altgr_pairing.h"
#include "text/utf.h"

namespace mirvane::win32 {
namespace {

static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8, "key events are packed into 64-bit message parameters");

// wParam: a packed KeyDown; lParam: a packed Report, and the event's time in its upper half.
constexpr UINT kKeyDownMessage = WM_APP + 1;
// wParam: a packed KeyDown; lParam: a packed Report, and the interception's handle in its upper half.
constexpr UINT kInterceptMessage = WM_APP + 2;
constexpr std::uint8_t kIntercepted = 0xFF;     // swallowed_ value of an intercepted key

// A key-down as the callback saw it, packed into a WPARAM so that posting it allocates nothing.
struct KeyDown {
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;  // 16 bits: VK_PACKET keys carry a UTF-16 unit here
  Modifiers modifiers = 0;
  bool repeat = false;
  KeySource source = KeySource::Physical;
  std::uint32_t replaced_by = 0;  // a swap's target key
  bool altgr_ctrl = false;        // the left Ctrl held came with AltGr
  bool replayed = false;          // sent again by type-ahead

  WPARAM pack() const {
    return static_cast<WPARAM>(vk & 0xFF) | static_cast<WPARAM>(scan & 0xFFFF) << 8 |
           static_cast<WPARAM>(modifiers & 0x1FF) << 24 | static_cast<WPARAM>(repeat) << 33 |
           static_cast<WPARAM>(source) << 34 | static_cast<WPARAM>(replaced_by & 0xFF) << 36 |
           static_cast<WPARAM>(altgr_ctrl) << 45 | static_cast<WPARAM>(replayed) << 46;
  }
  KeyOrigin origin() const {
    if (source == KeySource::Macro) return KeyOrigin::Macro;
    if (replayed) return KeyOrigin::Replayed;
    return source == KeySource::Physical ? KeyOrigin::Physical : KeyOrigin::OtherProgram;
  }
  // The modifiers that count for hotkeys: AltGr's Ctrl is not the user's.
  Modifiers hotkey_modifiers() const { return altgr_ctrl ? static_cast<Modifiers>(modifiers & ~kLeftCtrl) : modifiers; }
  static KeyDown unpack(WPARAM w) {
    KeyDown k;
    k.vk = w & 0xFF;
    k.scan = (w >> 8) & 0xFFFF;
    k.modifiers = static_cast<Modifiers>((w >> 24) & 0x1FF);
    k.repeat = (w >> 33) & 1;
    k.source = static_cast<KeySource>((w >> 34) & 3);
    k.replaced_by = (w >> 36) & 0xFF;
    k.altgr_ctrl = (w >> 45) & 1;
    k.replayed = (w >> 46) & 1;
    return k;
  }
};

// What the dispatch thread tells the type-ahead once a key-down's handlers ran.
struct Report {
  std::uint32_t replay_id = 0;  // a replayed key-down whose report is awaited
  bool in_flight = false;       // counted in flight

  std::uintptr_t pack() const {
    return static_cast<std::uintptr_t>(replay_id & 0x7FFFFFFF) | static_cast<std::uintptr_t>(in_flight) << 31;
  }
  static Report unpack(std::uintptr_t v) { return {static_cast<std::uint32_t>(v & 0x7FFFFFFF), ((v >> 31) & 1) != 0}; }
};

constexpr std::pair<Modifiers, int> kModifierKeys[] = {
    {kLeftShift, VK_LSHIFT}, {kRightShift, VK_RSHIFT}, {kLeftCtrl, VK_LCONTROL}, {kRightCtrl, VK_RCONTROL},
    {kLeftAlt, VK_LMENU},    {kRightAlt, VK_RMENU},    {kLeftWin, VK_LWIN},       {kRightWin, VK_RWIN}};

bool is_alt(std::uint32_t vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }

// The modifiers held and the Caps Lock toggle as the system has them now.
Modifiers current_modifiers() {
  Modifiers modifiers = 0;
  for (const auto& [bit, vk] : kModifierKeys)
    if (GetAsyncKeyState(vk) & 0x8000) modifiers |= bit;
  if (GetKeyState(VK_CAPITAL) & 1) modifiers |= kCapsLockOn;
  return modifiers;
}

void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    log_warning(std::string("Keyboard handler error: ") + e.what());
  } catch (...) {
    log_warning("Keyboard handler error");
  }
}

}  // namespace

struct Win32KeyboardHook::Impl {
  // One piece of work for the dispatch thread.
  struct Work {
    bool intercepted = false;
    Handle handle = 0;
    KeyDown key;
    std::uint32_t time = 0;  // the event's, in milliseconds
    KeyEvent event;
    bool character = false;  // the name is what the key typed, not a key word
    bool to_name = false;    // a key-down still to be named (on the dispatch thread)
    Report report;
  };

  // Hook thread only.
  std::thread hook_thread;
  DWORD hook_thread_id = 0;
  HHOOK hook = nullptr;
  bool hook_installed = false;  // set by the constructor once the hook thread reported
  std::array<bool, 256> key_down{};
  std::array<std::uint8_t, 256> swallowed{};  // 0, kIntercepted, or the swap target sent instead
  Modifiers modifiers = 0;
  win32_rules::AltGrPairing altgr;
  std::unique_ptr<HookUpkeepLoop> upkeep;

  KeyTable<Hotkey> table;  // remapped by virtual key

  // Dispatch thread only.
  std::optional<Work> pending_high_surrogate;
  Desktop& desktop;

  explicit Impl(Desktop& d) : desktop(d) {}

  // The dispatch queue.
  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<Work> queue;
  bool stopping = false;
  std::thread dispatch_thread;

  TypeAhead type_ahead;

  static inline std::atomic<Impl*> instance{nullptr};

  static LRESULT CALLBACK keyboard_proc(int code, WPARAM message, LPARAM data) noexcept {
    Impl* self = instance.load(std::memory_order_acquire);
    if (code == HC_ACTION && self && self->on_event(message, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)))
      return 1;
    return CallNextHookEx(nullptr, code, message, data);
  }

  // The callback: decides at once whether the event is swallowed; allocates nothing.
  bool on_event(WPARAM message, const KBDLLHOOKSTRUCT& event) noexcept {
    try {
      const bool probe = (event.flags & LLKHF_INJECTED) && event.dwExtraInfo == kProbeSignature;
      if (upkeep) upkeep->on_hook_event(probe);
      if (probe) return true;  // no application sees it
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      const std::uint32_t vk = event.vkCode & 0xFF;
      const KeySource source = classify_key_source(event.flags, event.dwExtraInfo);
      // Held before it changes any state here: it happens when it is sent again.
      TypeAhead::Seen seen;
      if (is_user_key(source)) {
        seen = type_ahead.on_event(
            {vk, event.scanCode & 0xFFFF, event.flags, down, event.time, event.dwExtraInfo});
        using Verdict = win32_rules::TypeAheadBook::Verdict;
        if (seen.verdict == Verdict::hold || seen.verdict == Verdict::swallow) return true;
      } else {
        type_ahead.own_event();
      }
      const bool replayed = seen.verdict == win32_rules::TypeAheadBook::Verdict::replayed;
      // A key counted in flight that is handed to no handler is done at once.
      struct InFlight {
        TypeAhead& type_ahead;
        bool pending;
        ~InFlight() {
          if (pending) type_ahead.handlers_done();
        }
      } in_flight{type_ahead, seen.in_flight};
      const Report report{seen.id, seen.in_flight};
      const bool repeat = down && key_down[vk];
      key_down[vk] = down;
      if (down) forget_released_modifiers();
      modifiers = apply_key(modifiers, vk, down, repeat);
      if (down) {
        // Caps Lock is read at each key-down rather than counted, so that a press the hook never
        // saw (on another desktop, or while an elevated window had the input) leaves no drift.
        // Inside the callback the system's toggle is still the one before this key. GetKeyState
        // is per thread: this one reads no key messages of its own, and its view is the system's
        // as it asks (so under Wine). No AttachThreadInput to the focus thread: it would share
        // that thread's key state and input from then on.
        bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
        if (vk == VK_CAPITAL && !repeat) caps = !caps;
        modifiers = caps ? static_cast<Modifiers>(modifiers | kCapsLockOn) : static_cast<Modifiers>(modifiers & ~kCapsLockOn);
      }
      altgr.on_key(vk, down, event.time);
      // A flush's keys go to the application without corrections.
      if (source == KeySource::Engine || (replayed && !seen.hand_on)) return false;

      KeyDown key{vk, event.scanCode & 0xFFFF, modifiers, repeat, source, 0, altgr.left_ctrl_is_altgr(), replayed};
      if (is_user_key(source)) {
        if (!down) {
          if (const std::uint8_t replaced = swallowed[vk]) {
            swallowed[vk] = 0;
            if (replaced != kIntercepted) send_virtual_key(replaced, false, kEngineSignature);
            return true;
          }
          return false;
        }
        const auto [handle, target] = table.remap_of(vk);
        if (handle != 0 && target == 0) {
          swallowed[vk] = kIntercepted;
          if (PostThreadMessageW(hook_thread_id, kInterceptMessage, key.pack(),
                                 static_cast<LPARAM>(report.pack() | static_cast<std::uint64_t>(handle) << 32)))
            in_flight.pending = false;
          return true;
        }
        if (target != 0) {
          try {
            send_virtual_key(target, true, kEngineSignature);
          } catch (const PlatformError&) {
            return false;  // the replacement could not be sent: the user's own key goes through
          }
          swallowed[vk] = static_cast<std::uint8_t>(target);
          key.replaced_by = target;
        }
      }
      if (down && PostThreadMessageW(hook_thread_id, kKeyDownMessage, key.pack(),
                                     static_cast<LPARAM>(report.pack() | static_cast<std::uint64_t>(event.time) << 32)))
        in_flight.pending = false;
      return key.replaced_by != 0;
    } catch (...) {
      return false;
    }
  }

  // A modifier whose key-up the hook never saw (the secure desktop of Ctrl+Alt+Del keeps them)
  // would otherwise stay held for good. Inside the callback the system state still reflects
  // every earlier event.
  void forget_released_modifiers() noexcept {
    for (const auto& [bit, vk] : kModifierKeys)
      if ((modifiers & bit) && !(GetAsyncKeyState(vk) & 0x8000)) modifiers &= ~bit;
  }

  // Dispatch thread: names a key-down and runs its handlers. A high surrogate waits for its pair.
  void on_key_down(Work work) {
    const KeyDown& key = work.key;
    if (key.vk == VK_PACKET) {
      const char16_t unit = static_cast<char16_t>(key.scan);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        flush_pending_surrogate();
        if (work.report.in_flight) type_ahead.handlers_done();  // its pair's low half counts for both
        work.report.in_flight = false;
        pending_high_surrogate = std::move(work);
        return;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && pending_high_surrogate) {
        const std::u16string pair{static_cast<char16_t>(pending_high_surrogate->key.scan), unit};
        pending_high_surrogate.reset();
        run_key(std::move(work), utf16_to_utf8(pair), true);
        return;
      }
    }
    flush_pending_surrogate();
    if (key.replaced_by != 0) {
      run_key(std::move(work), std::string(key_word(key.replaced_by)), false);
      return;
    }
    // In a window that hosts its content in another thread's window, that thread's layout; with
    // no window in front, our own.
    const std::optional<std::uintptr_t> layout = layout_in_front(desktop);
    const std::string name = key_name({key.vk, key.scan, key.modifiers}, layout ? *layout : desktop.keyboard_layout(0));
    const bool character = key.vk == VK_PACKET || (key_word(key.vk).empty() && name.rfind("vk_", 0) != 0);
    run_key(std::move(work), name, character);
  }

  void flush_pending_surrogate() {
    if (!pending_high_surrogate) return;
    Work high = std::move(*pending_high_surrogate);
    pending_high_surrogate.reset();
    const auto unit = static_cast<char16_t>(high.key.scan);
    run_key(std::move(high), utf16_to_utf8(std::u16string(1, unit)), true);
  }

  void run_key(Work work, std::string_view name, bool character) {
    work.character = character;
    work.event = typed_event(work, name, character);
    run(work);
  }

  // The key-down as the handlers get it: its key (a swap's target for a swapped key), the
  // characters it typed, the modifiers at it and who sent it.
  static KeyEvent typed_event(const Work& work, std::string_view name, bool character) {
    const KeyDown& key = work.key;
    KeyEvent event;
    event.key = neutral_key(key.replaced_by ? key.replaced_by : key.vk);
    event.scan = static_cast<std::uint16_t>(key.scan);
    if (character) set_key_text(event, utf8_to_u32(name));
    if (key.vk == VK_PACKET) event.key = Key::Other;
    event.modifiers = neutral_modifiers(key.modifiers, key.altgr_ctrl);
    event.origin = key.origin();
    event.time = Clock::Millis(work.time);
    return event;
  }

  void run(const Work& work) {
    dispatch(work);
    if (work.report.in_flight) type_ahead.handlers_done();
    if (work.report.replay_id != 0) type_ahead.handled(work.report.replay_id);
  }

  void push(Work work) {
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back(std::move(work));
    }
    queue_cv.notify_one();
  }

  void hook_thread_body(std::promise<DWORD>& installed) {
    hook_thread_id = GetCurrentThreadId();
    // Under load a thread of normal priority can miss the system's hook time-out.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the message queue
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, GetModuleHandleW(nullptr), 0);
    installed.set_value(hook ? 0 : GetLastError());
    if (!hook) return;
    try {
      upkeep = std::make_unique<HookUpkeepLoop>(HookUpkeepLoop::Actions{
          [] { send_virtual_key(win32_rules::kVkMenuMask, false, kProbeSignature); }, [this] { reinstall(); },
          [this] { read_key_state(); }, [this] { type_ahead.request_flush(); }});
    } catch (...) {
      log_warning("Keyboard hook: its upkeep could not start");
    }
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      try {
        if (upkeep && upkeep->handle(msg)) continue;
        if (msg.message == kKeyDownMessage) {
          Work work;
          work.key = KeyDown::unpack(msg.wParam);
          const auto packed = static_cast<std::uint64_t>(msg.lParam);
          work.report = Report::unpack(static_cast<std::uintptr_t>(packed & 0xFFFFFFFF));
          work.time = static_cast<std::uint32_t>(packed >> 32);
          work.to_name = true;
          push(std::move(work));
        } else if (msg.message == kInterceptMessage) {
          Work work;
          work.intercepted = true;
          work.key = KeyDown::unpack(msg.wParam);
          const auto packed = static_cast<std::uint64_t>(msg.lParam);
          work.report = Report::unpack(static_cast<std::uintptr_t>(packed & 0xFFFFFFFF));
          work.handle = static_cast<Handle>(packed >> 32);
          work.event = typed_event(work, {}, false);
          push(std::move(work));
        }
      } catch (...) {
        log_warning("Keyboard hook: a key could not be handed on");
      }
    }
    upkeep.reset();
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
  }

  // Hook thread: the system removed the hook without notice; it is put back.
  void reinstall() {
    if (hook) UnhookWindowsHookEx(hook);
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, GetModuleHandleW(nullptr), 0);
    log_warning(hook ? "Keyboard hook: removed by the system, installed again"
                     : "Keyboard hook: removed by the system, and it cannot be installed again");
  }

  // Hook thread: what the hook saw is stale after another desktop had the input. The keys held
  // from before go without corrections, and the key-ups owed with them.
  void read_key_state() {
    type_ahead.request_flush();
    key_down.fill(false);
    swallowed.fill(0);
    altgr = {};
    modifiers = current_modifiers();
  }

  void dispatch_thread_body() {
    while (true) {
      Work work;
      {
        std::unique_lock lock(queue_mutex);
        queue_cv.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      try {
        if (work.to_name)
          on_key_down(std::move(work));
        else
          run(work);
      } catch (...) {
        log_warning("Keyboard hook: a key could not be handed on");
      }
    }
  }

  void dispatch(const Work& work) {
    if (work.intercepted) {
      const KeyDownHandler handler = table.interception(work.handle);
      if (handler) run_handler([&] { handler(work.event); });  // released since: the key is dropped
      return;
    }
    const KeyDown& key = work.key;
    if (key.source == KeySource::Macro &&
        (is_alt(key.vk) || (work.character && !(key.modifiers & kAnyModifierHeld))))
      return;

    std::vector<KeyDownHandler> handlers;
    std::vector<Handler> completed;
    const std::uint32_t vk = key.replaced_by ? key.replaced_by : key.vk;
    table.key_down_work(
        [&](const Hotkey& h) {
          return is_user_key(key.source) && completes_hotkey(h, vk, key.hotkey_modifiers(), key.repeat);
        },
        handlers, completed);
    for (const KeyDownHandler& handler : handlers) run_handler([&] { handler(work.event); });
    for (const Handler& handler : completed) run_handler(handler);
  }

  // Ends both threads (the hook thread, once started, has a message queue and waits for WM_QUIT
  // unless the hook could not be installed) and frees the static pointer.
  void stop() {
    if (hook_thread.joinable()) {
      if (hook_installed) PostThreadMessageW(hook_thread_id, WM_QUIT, 0, 0);
      hook_thread.join();
    }
    instance.store(nullptr);
    // The hook is gone, so what it held goes straight on: no key is left down.
    try {
      type_ahead.release_all();
    } catch (...) {
      // Nothing more can be done for them.
    }
    {
      std::lock_guard lock(queue_mutex);
      stopping = true;
    }
    queue_cv.notify_one();
    if (dispatch_thread.joinable()) {
      // A handler that destroys the hook cannot wait for its own thread.
      if (dispatch_thread.get_id() == std::this_thread::get_id())
        dispatch_thread.detach();
      else
        dispatch_thread.join();
    }
  }
};

namespace {

std::uint32_t required_word_key(std::string_view name) {
  const std::uint32_t vk = virtual_key_for(name);
  if (vk == 0) throw PlatformError("Unknown key name: " + std::string(name));
  return vk;
}

}  // namespace

Win32KeyboardHook::Win32KeyboardHook()
    : own_desktop_(std::make_unique<Win32Desktop>()), impl_(std::make_unique<Impl>(*own_desktop_)) {
  install();
}

Win32KeyboardHook::Win32KeyboardHook(Desktop& desktop) : impl_(std::make_unique<Impl>(desktop)) { install(); }

void Win32KeyboardHook::install() {
  Impl* expected = nullptr;
  if (!Impl::instance.compare_exchange_strong(expected, impl_.get()))
    throw PlatformError("A keyboard hook is already installed");

  impl_->modifiers = current_modifiers();
  // A restart ends the process at once: the held keys go first.
  static std::once_flag process_end;
  std::call_once(process_end, [] {
    at_process_end([] {
      if (Impl* self = Impl::instance.load()) self->type_ahead.release_all();
    });
  });

  std::promise<DWORD> installed;
  auto result = installed.get_future();
  try {
    impl_->dispatch_thread = std::thread([this] { impl_->dispatch_thread_body(); });
    impl_->hook_thread = std::thread([this, &installed] { impl_->hook_thread_body(installed); });
  } catch (...) {
    impl_->stop();
    throw;
  }
  if (const DWORD error = result.get()) {
    impl_->stop();
    SetLastError(error);
    throw_last_error("SetWindowsHookExW(WH_KEYBOARD_LL)");
  }
  impl_->hook_installed = true;
}

Win32KeyboardHook::~Win32KeyboardHook() { impl_->stop(); }

std::uint32_t Win32KeyboardHook::hook_thread_id() const noexcept { return impl_->hook_thread_id; }

void Win32KeyboardHook::subscribe_key_down(KeyDownHandler handler) {
  impl_->table.subscribe_key_down(std::move(handler));
}

void Win32KeyboardHook::bind_hotkey(std::string_view combo, Handler handler) {
  const auto hotkey = parse_hotkey(combo);
  if (!hotkey) throw PlatformError("Unknown hotkey: " + std::string(combo));
  impl_->table.bind_hotkey(*hotkey, std::move(handler));
}

KeyInput::Handle Win32KeyboardHook::intercept_key(std::string_view name, KeyDownHandler handler) {
  return impl_->table.add_remap(required_word_key(name), 0, std::move(handler));
}

KeyInput::Handle Win32KeyboardHook::swap_key(std::string_view source, std::string_view target) {
  const std::uint32_t to = required_word_key(target);
  return impl_->table.add_remap(required_word_key(source), to, nullptr);
}

void Win32KeyboardHook::release_hook(Handle handle) { impl_->table.release_hook(handle); }

namespace {

std::uint32_t macro_modifier_key(std::string_view modifier) {
  if (modifier == "shift") return VK_LSHIFT;
  if (modifier == "alt_l" || modifier == "alt") return VK_LMENU;
  if (modifier == "ctrl") return VK_LCONTROL;
  throw PlatformError("Unknown modifier: " + std::string(modifier));
}

std::uint32_t left_variant(std::uint32_t vk) {
  return vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : vk == VK_MENU ? VK_LMENU : vk;
}

}  // namespace

void Win32KeyboardHook::send(std::span<const KeyStep> steps, std::u32string_view text) {
  try {
    for (const KeyStep& step : steps) send_step(step, text.substr(step.at, step.size));
  } catch (...) {
    // No modifier of the macro's stays down after a failure.
    for (const char* modifier : {"shift", "alt_l", "ctrl"}) {
      if (!(own_holds_.load() & modifier_bit(macro_modifier_key(modifier)))) continue;
      try {
        hold(modifier, false);
      } catch (...) {
        // A release that fails leaves nothing to undo; the first failure is the one reported.
      }
    }
    throw;
  }
}

void Win32KeyboardHook::send_step(const KeyStep& step, std::u32string_view chars) {
  switch (step.kind) {
    case KeyStep::Kind::Tap:
      if (!step.word.empty()) {
        const std::uint32_t vk = word_key(step.word);
        if (vk == 0) throw PlatformError("Unknown key name: " + std::string(step.word));
        tap_plain_key(left_variant(vk), kEngineSignature);
        return;
      }
      if (chars.empty()) throw PlatformError("Empty key name");
      send_plain_units(u32_to_utf16(chars), true, true, kEngineSignature);
      return;
    case KeyStep::Kind::Text:
      send_plain_units(u32_to_utf16(chars), true, true, kEngineSignature);
      return;
    case KeyStep::Kind::Press:
    case KeyStep::Kind::Release:
      send_macro_key(step.word, chars, step.kind == KeyStep::Kind::Press);
      return;
    case KeyStep::Kind::HoldDown:
    case KeyStep::Kind::HoldUp:
      hold(step.word, step.kind == KeyStep::Kind::HoldDown);
      return;
    case KeyStep::Kind::Wait:
      throw PlatformError("A wait is the sender's");
  }
}

void Win32KeyboardHook::send_macro_key(std::string_view word, std::u32string_view chars, bool down) {
  if (!word.empty()) {
    if (const std::uint32_t vk = word_key(word)) {
      send_plain_virtual_key(left_variant(vk), down, kMacroSignature, own_holds_.load());
      return;
    }
    if (alt_holds_.load() > 0) {
      if (const std::uint32_t vk = virtual_key_for(word)) {
        send_plain_virtual_key(vk, down, kMacroSignature, own_holds_.load());
        return;
      }
    }
    send_plain_units(utf8_to_utf16(word), down, !down, kMacroSignature, own_holds_.load());
    return;
  }
  if (chars.empty()) throw PlatformError("Empty key name");
  if (alt_holds_.load() > 0) {
    if (const std::uint32_t vk = virtual_key_for(u32_to_utf8(chars))) {
      send_plain_virtual_key(vk, down, kMacroSignature, own_holds_.load());
      return;
    }
  }
  send_plain_units(u32_to_utf16(chars), down, !down, kMacroSignature, own_holds_.load());
}

void Win32KeyboardHook::hold(std::string_view modifier, bool down) {
  const std::uint32_t vk = macro_modifier_key(modifier);
  if (down) {
    send_plain_virtual_key(vk, true, kMacroSignature, own_holds_.load());
    own_holds_ |= modifier_bit(vk);
    if (vk == VK_LMENU) ++alt_holds_;
    return;
  }
  if (vk == VK_LMENU && alt_holds_.load() > 0) --alt_holds_;
  own_holds_ &= static_cast<Modifiers>(~modifier_bit(vk));
  send_plain_virtual_key(vk, false, kMacroSignature, own_holds_.load());
}

void Win32KeyboardHook::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  impl_->type_ahead.set_gate(std::move(should_hold), std::move(on_held));
}

bool Win32KeyboardHook::replay_held_key() { return impl_->type_ahead.replay_next(); }

void Win32KeyboardHook::release_held() { impl_->type_ahead.release_all(); }

bool Win32KeyboardHook::hold_mouse_button(const win32_rules::KeyRecord& event) noexcept {
  Impl* self = Impl::instance.load(std::memory_order_acquire);
  return self && self->type_ahead.on_mouse_button(event).verdict == win32_rules::TypeAheadBook::Verdict::hold;
}

}  // namespace mirvane::win32
