/*
 * Carries key-downs from the capture loop's thread over a queue to one dispatch thread that runs
 * the handlers, and sends key steps out through the injector. For a key the loop asks route(),
 * which answers from the table, and reports it through key_down(); dispatch() later looks in the
 * same table for the handlers to run. Registering a handler, hotkey, interception or swap starts
 * both threads, while send() needs neither.
 */
#include "platform/x11/x11_keyboard_hook.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/key_table.h"
#include "platform/x11/key_capture_loop.h"
#include "platform/x11_rules/key_names.h"
#include "text/utf.h"

namespace mirvane::x11 {
namespace {

using x11_rules::Keysym;

// An exception that left the dispatch thread's function would end the process, so a failure is
// logged here and the next handler still runs.
void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    log_warning(std::string("Keyboard handler error: ") + e.what());
  } catch (...) {
    log_warning("Keyboard handler error");
  }
}

// Zero must not get through: add_remap takes a target of 0 as an interception, so an unknown swap
// target would swallow the key instead.
Keysym required_word(std::string_view name) {
  const Keysym k = x11_rules::word_keysym(name);
  if (k == 0) throw PlatformError("Unknown key name: " + std::string(name));
  return k;
}

// The key-down as the handlers get it.
KeyEvent typed_event(const SeenKey& seen) {
  KeyEvent event;
  const std::string_view word = x11_rules::key_word(seen.base);
  if (!word.empty()) {
    event.key = key_for_name(word);
  } else if (seen.base < 0x80) {
    const char letter = static_cast<char>(seen.base);  // a Latin letter or digit names its key
    event.key = key_for_name(std::string_view(&letter, 1));
  }
  // A base of 0xe9 without a word skips both branches above, as it is not below 0x80, and is
  // reported as Other.
  if (event.key == Key::None) event.key = Key::Other;
  // The text is left out when the name only repeats the key's word or begins with "keysym_". A key
  // with a word whose name differs from it still gets its text.
  if (!(!word.empty() && seen.name == word) && seen.name.rfind("keysym_", 0) != 0)
    set_key_text(event, utf8_to_u32(seen.name));
  if (seen.held & x11_rules::kShift) event.modifiers |= kModShift;
  if (seen.held & x11_rules::kCtrl) event.modifiers |= kModCtrl;
  if (seen.held & x11_rules::kAlt) event.modifiers |= kModAlt;
  if (seen.held & x11_rules::kSuper) event.modifiers |= kModWin;
  return event;
}

}  // namespace

// Between KeyCaptureLoop and the key input: the handler lists and remappings (which make the
// loop capture) and the dispatch thread that runs the handlers.
struct X11KeyboardHook::Impl final : KeyCaptureLoop::Client {
  struct Work {
    SeenKey key;
    bool intercepted = false;
  };

  // Only referenced, so the injector must outlive the hook.
  XTestInjector& injector;
  KeyCaptureLoop loop;

  KeyTable<x11_rules::Hotkey> table;  // remapped by keysym

  std::mutex queue_mutex;  // guards the queue and the flag
  std::condition_variable queue_cv;
  std::deque<Work> queue;
  bool stopping = false;
  std::once_flag started;
  std::thread dispatch_thread;

  Impl(Clock& clock, XTestInjector& i) : injector(i), loop(clock, *this) {}

  void start() {
    // Concurrent first calls wait here until both threads are started; later calls do nothing.
    std::call_once(started, [this] {
      dispatch_thread = std::thread([this] { dispatch_body(); });
      loop.start();
    });
  }

  void stop() {
    loop.stop();
    {
      std::lock_guard lock(queue_mutex);
      // Set under the queue's mutex, so the dispatch thread cannot test the flag, miss the change
      // and then sleep through the notification.
      stopping = true;
    }
    queue_cv.notify_one();
    if (dispatch_thread.joinable()) {
      if (dispatch_thread.get_id() == std::this_thread::get_id())
        dispatch_thread.detach();
      else
        dispatch_thread.join();
    }
  }

  // KeyCaptureLoop::Client, on the loop's thread.
  bool wants_capture() override { return table.remapped(); }

  // Handle 0 means the key has no remapping. Otherwise a swap's nonzero target gives replace, and
  // the 0 that intercept_key() stores gives swallow.
  KeyCaptureLoop::Route route(Keysym base) override {
    const auto remap = table.remap_of(base);
    if (remap.handle == 0) return {};
    return remap.target ? KeyCaptureLoop::Route{KeyCaptureLoop::Route::Kind::replace, remap.target}
                        : KeyCaptureLoop::Route{KeyCaptureLoop::Route::Kind::swallow, 0};
  }

  // Runs no handler itself, so the loop's thread does not wait here for a slow one.
  void key_down(SeenKey key, bool swallowed) override {
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back({std::move(key), swallowed});
    }
    queue_cv.notify_one();
  }

  // The dispatch thread.
  void dispatch_body() {
    while (true) {
      Work work;
      {
        std::unique_lock lock(queue_mutex);
        queue_cv.wait(lock, [this] { return stopping || !queue.empty(); });
        // Tested before the queue is read: entries still waiting at a stop are dropped.
        if (stopping) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      // The mutex is free again by now, so key_down() can go on queueing while the handlers run.
      dispatch(work);
      // Told for each dispatched entry, even one that no handler took. A throwing handler does not
      // prevent it, since run_handler() catches.
      loop.handled();
    }
  }

  void dispatch(const Work& work) {
    if (work.intercepted) {
      // Looked up afresh, because the remapping may have changed since the loop took the key. If a
      // swap has replaced the interception, no handler runs.
      const auto remap = table.remap_of(work.key.base);
      const KeyDownHandler handler = remap.target ? KeyDownHandler{} : table.interception(remap.handle);
      const KeyEvent event = typed_event(work.key);
      if (handler) run_handler([&] { handler(event); });  // released since: the key is dropped
      return;
    }
    std::vector<KeyDownHandler> handlers;
    std::vector<Handler> completed;
    // Both lists are filled before a handler runs, so a handler that registers or releases
    // something does not change the lists being walked. Subscribers run before completed hotkeys.
    table.key_down_work(
        [&](const x11_rules::Hotkey& h) {
          return x11_rules::completes_hotkey(h, work.key.base, work.key.held, work.key.repeat);
        },
        handlers, completed);
    const KeyEvent event = typed_event(work.key);
    for (const KeyDownHandler& handler : handlers) run_handler([&] { handler(event); });
    for (const Handler& handler : completed) run_handler(handler);
  }
};

X11KeyboardHook::X11KeyboardHook(Clock& clock, XTestInjector& injector)
    : impl_(std::make_unique<Impl>(clock, injector)) {}

// The threads use Impl's members, so they are stopped before those are destroyed.
X11KeyboardHook::~X11KeyboardHook() { impl_->stop(); }

void X11KeyboardHook::subscribe_key_down(KeyDownHandler handler) {
  impl_->start();
  impl_->table.subscribe_key_down(std::move(handler));
}

void X11KeyboardHook::bind_hotkey(std::string_view combo, Handler handler) {
  // Parsed before the start, so a combo that does not parse throws without starting the threads.
  const auto hotkey = x11_rules::parse_hotkey(combo);
  if (!hotkey) throw PlatformError("Unknown hotkey: " + std::string(combo));
  impl_->start();
  impl_->table.bind_hotkey(*hotkey, std::move(handler));
}

KeyInput::Handle X11KeyboardHook::intercept_key(std::string_view name, KeyDownHandler handler) {
  impl_->start();
  // Target 0 marks an interception: the loop swallows the key, and dispatch() finds the handler by
  // its handle.
  return impl_->table.add_remap(required_word(name), 0, std::move(handler));
}

KeyInput::Handle X11KeyboardHook::swap_key(std::string_view source, std::string_view target) {
  const Keysym to = required_word(target);
  impl_->start();
  // No handler is needed, since dispatch() never asks for one when the target is nonzero.
  return impl_->table.add_remap(required_word(source), to, nullptr);
}

void X11KeyboardHook::release_hook(Handle handle) { impl_->table.release_hook(handle); }

void X11KeyboardHook::send(std::span<const KeyStep> steps, std::u32string_view text) {
  std::vector<std::string_view> held;  // the modifiers the steps hold, to let go on a failure
  try {
    for (const KeyStep& step : steps) {
      // A range past the end is cut short: at 3 with size 4 in a text of 5 gives 2 characters. A
      // start beyond the end throws, and the catch below lets the held modifiers go.
      const std::u32string_view chars = text.substr(step.at, step.size);
      const std::string name = step.word.empty() ? u32_to_utf8(chars) : std::string(step.word);
      switch (step.kind) {
        case KeyStep::Kind::Tap: impl_->injector.tap(name); break;
        case KeyStep::Kind::Text: impl_->injector.type_text(chars); break;
        case KeyStep::Kind::Press: impl_->injector.press(name, true); break;
        case KeyStep::Kind::Release: impl_->injector.press(name, false); break;
        case KeyStep::Kind::HoldDown:
          impl_->injector.press(name, true);
          // Recorded only after the press succeeded, so a failed press is not followed by a
          // release. Plain Press steps are not recorded and are not undone.
          held.push_back(step.word);
          break;
        case KeyStep::Kind::HoldUp:
          // Forgotten before the release, so that a release that throws is not tried again below.
          std::erase(held, step.word);
          impl_->injector.press(name, false);
          break;
        case KeyStep::Kind::Wait: throw PlatformError("A wait is the sender's");
      }
    }
  } catch (...) {
    // Newest first: Ctrl and then Shift held down are let go as Shift, then Ctrl.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      try {
        impl_->injector.press(*it, false);
      } catch (...) {
        // A release that fails leaves nothing to undo; the first failure is the one reported.
      }
    }
    throw;
  }
}

void X11KeyboardHook::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  impl_->loop.set_type_ahead(std::move(should_hold), std::move(on_held));
}

bool X11KeyboardHook::replay_held_key() { return impl_->loop.replay_next(); }

void X11KeyboardHook::release_held() { impl_->loop.release_all(); }

bool X11KeyboardHook::capturing() const { return impl_->loop.capturing(); }

}  // namespace mirvane::x11
