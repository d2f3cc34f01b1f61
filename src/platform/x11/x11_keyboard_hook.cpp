#include "platform/x11/x11_keyboard_hook.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/x11/key_capture_loop.h"
#include "platform/x11_rules/key_names.h"

namespace mirvane::x11 {
namespace {

using x11_rules::Keysym;

void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    log_warning(std::string("Keyboard handler error: ") + e.what());
  } catch (...) {
    log_warning("Keyboard handler error");
  }
}

Keysym required_word(std::string_view name) {
  const Keysym k = x11_rules::word_keysym(name);
  if (k == 0) throw PlatformError("Unknown key name: " + std::string(name));
  return k;
}

}  // namespace

// The adapter between KeyCaptureLoop and KeyboardHook: the handler lists, the remappings (which
// make the loop capture) and the dispatch thread that runs the handlers.
struct X11KeyboardHook::Impl final : KeyCaptureLoop::Client {
  struct Remap {
    Handle handle;
    Keysym source;
    Keysym target;  // 0: interception
    Handler handler;
  };
  struct Hotkeyed {
    x11_rules::Hotkey hotkey;
    Handler handler;
  };
  struct Work {
    SeenKey key;
    bool intercepted = false;
  };

  XTestInjector& injector;
  KeyCaptureLoop loop;

  std::mutex table_mutex;  // guards the three lists and next_handle
  std::vector<KeyDownHandler> key_down_handlers;
  std::vector<Hotkeyed> hotkeys;
  std::vector<Remap> remaps;
  Handle next_handle = 1;
  std::atomic<std::size_t> remap_count{0};

  std::mutex queue_mutex;  // guards the queue and the flag
  std::condition_variable queue_cv;
  std::deque<Work> queue;
  bool stopping = false;
  std::once_flag started;
  std::thread dispatch_thread;

  Impl(Clock& clock, XTestInjector& i) : injector(i), loop(clock, *this) {}

  void start() {
    std::call_once(started, [this] {
      dispatch_thread = std::thread([this] { dispatch_body(); });
      loop.start();
    });
  }

  void stop() {
    loop.stop();
    {
      std::lock_guard lock(queue_mutex);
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
  bool wants_capture() override { return remap_count.load() > 0; }

  KeyCaptureLoop::Route route(Keysym base) override {
    std::lock_guard lock(table_mutex);
    for (const Remap& r : remaps)
      if (r.source == base)
        return r.target ? KeyCaptureLoop::Route{KeyCaptureLoop::Route::Kind::replace, r.target}
                        : KeyCaptureLoop::Route{KeyCaptureLoop::Route::Kind::swallow, 0};
    return {};
  }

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
        if (stopping) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      dispatch(work);
      loop.handled();
    }
  }

  void dispatch(const Work& work) {
    if (work.intercepted) {
      Handler handler;
      {
        std::lock_guard lock(table_mutex);
        for (const Remap& r : remaps)
          if (r.source == work.key.base && !r.target) handler = r.handler;
      }
      if (handler) run_handler(handler);  // released since: the key is dropped
      return;
    }
    std::vector<KeyDownHandler> handlers;
    std::vector<Handler> completed;
    {
      std::lock_guard lock(table_mutex);
      handlers = key_down_handlers;
      for (const Hotkeyed& h : hotkeys)
        if (x11_rules::completes_hotkey(h.hotkey, work.key.base, work.key.held, work.key.repeat))
          completed.push_back(h.handler);
    }
    const KeyEvent event{work.key.name};
    for (const KeyDownHandler& handler : handlers) run_handler([&] { handler(event); });
    for (const Handler& handler : completed) run_handler(handler);
  }

  Handle add_remap(Keysym source, Keysym target, Handler handler) {
    std::lock_guard lock(table_mutex);
    const Handle handle = next_handle++;
    remaps.push_back({handle, source, target, std::move(handler)});
    remap_count = remaps.size();
    return handle;
  }
};

X11KeyboardHook::X11KeyboardHook(Clock& clock, XTestInjector& injector)
    : impl_(std::make_unique<Impl>(clock, injector)) {}

X11KeyboardHook::~X11KeyboardHook() { impl_->stop(); }

void X11KeyboardHook::subscribe_key_down(KeyDownHandler handler) {
  impl_->start();
  std::lock_guard lock(impl_->table_mutex);
  impl_->key_down_handlers.push_back(std::move(handler));
}

void X11KeyboardHook::bind_hotkey(std::string_view combo, Handler handler) {
  const auto hotkey = x11_rules::parse_hotkey(combo);
  if (!hotkey) throw PlatformError("Unknown hotkey: " + std::string(combo));
  impl_->start();
  std::lock_guard lock(impl_->table_mutex);
  impl_->hotkeys.push_back({*hotkey, std::move(handler)});
}

KeyboardHook::Handle X11KeyboardHook::intercept_key(std::string_view name, Handler handler) {
  impl_->start();
  return impl_->add_remap(required_word(name), 0, std::move(handler));
}

KeyboardHook::Handle X11KeyboardHook::swap_key(std::string_view source, std::string_view target) {
  const Keysym to = required_word(target);
  impl_->start();
  return impl_->add_remap(required_word(source), to, nullptr);
}

void X11KeyboardHook::release_hook(Handle handle) {
  std::lock_guard lock(impl_->table_mutex);
  auto& remaps = impl_->remaps;
  for (auto it = remaps.begin(); it != remaps.end(); ++it)
    if (it->handle == handle) {
      remaps.erase(it);
      break;
    }
  impl_->remap_count = remaps.size();
}

bool X11KeyboardHook::is_held(std::string_view name) {
  const x11_rules::ModifierKinds kind = x11_rules::modifier_kind(required_word(name));
  return kind != 0 && (impl_->loop.held_kinds() & kind) != 0;
}

void X11KeyboardHook::tap(std::string_view name) { impl_->injector.tap(name); }

void X11KeyboardHook::type_text(std::u32string_view text) { impl_->injector.type_text(text); }

void X11KeyboardHook::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  impl_->loop.set_type_ahead(std::move(should_hold), std::move(on_held));
}

bool X11KeyboardHook::replay_held_key() { return impl_->loop.replay_next(); }

void X11KeyboardHook::release_held() { impl_->loop.release_all(); }

bool X11KeyboardHook::capturing() const { return impl_->loop.capturing(); }

}  // namespace mirvane::x11
