#include "platform/x11/x11_keyboard_hook.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xkb_keyboard.h"
#include "platform/x11_rules/capture_gate.h"
#include "platform/x11_rules/key_names.h"

namespace mirvane::x11 {
namespace {

using x11_rules::Keysym;
using Millis = std::chrono::milliseconds;

constexpr int kPollMs = 20;  // how often the loop looks at the gate when no event comes
constexpr Millis kSaverCheck{250};  // how often it asks whether the screen saver (the lock) is on

void run_handler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    log_warning(std::string("Keyboard handler error: ") + e.what());
  } catch (...) {
    log_warning("Keyboard handler error");
  }
}

struct MaskedSelect {
  xcb_input_event_mask_t head;
  std::uint32_t mask;
};

}  // namespace

struct X11KeyboardHook::Impl {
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
  // A key event of a grabbed keyboard, as the loop passes it on or holds it for type-ahead.
  struct GrabbedKey {
    xcb_keycode_t keycode = 0;
    bool press = false;
    bool repeat = false;
    XkbKeyboard::State state;
  };
  struct Work {
    Handle intercepted = 0;
    KeyEvent event;
    Keysym base = 0;
    x11_rules::ModifierKinds held = 0;
    bool repeat = false;
  };

  Clock& clock;
  XTestInjector& injector;

  // Guarded by table_mutex.
  std::mutex table_mutex;
  std::vector<KeyDownHandler> key_down_handlers;
  std::vector<Hotkeyed> hotkeys;
  std::vector<Remap> remaps;
  Handle next_handle = 1;
  std::atomic<std::size_t> remap_count{0};

  // The dispatch queue.
  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<Work> queue;
  bool stopping = false;
  std::atomic<std::uint64_t> handled{0};
  std::uint64_t posted_total = 0;  // loop thread
  std::condition_variable handled_cv;  // with queue_mutex: the dispatch thread handled one

  // Type-ahead. The gate's functions are guarded by gate_mutex, the rest by held_mutex; the
  // two are never held together.
  std::mutex gate_mutex;
  std::function<bool()> should_hold;
  std::function<void()> on_held;
  std::mutex held_mutex;
  std::condition_variable held_cv;
  std::deque<GrabbedKey> held;
  int replay_next_requests = 0, release_requests = 0;
  std::uint64_t replayed_through = 0;  // the last replay's key-down is handled when `handled` reaches it
  std::uint64_t replays_done = 0, releases_done = 0;
  bool replay_in_flight = false;
  bool overflow_logged = false;
  int wake_fd = -1;  // an eventfd the loop polls beside the connection

  std::atomic<bool> stop_loop{false};
  std::atomic<bool> grabbed_now{false};
  std::atomic<x11_rules::ModifierKinds> held_kinds{0};
  std::once_flag started;
  std::thread loop_thread, dispatch_thread;

  // Forwarding loop only.
  std::unique_ptr<XcbConnection> connection;
  std::unique_ptr<XkbKeyboard> keyboard;
  std::uint8_t xi_opcode = 0;
  std::vector<xcb_input_device_id_t> xtest_devices;
  std::vector<xcb_input_device_id_t> grabbed;
  x11_rules::CaptureGate gate;
  bool has_saver = false;
  Millis saver_checked{-kSaverCheck};
  std::uint64_t handled_seen = 0;
  std::array<std::uint8_t, 256> down{};        // keycodes we forwarded as down
  std::array<xcb_keycode_t, 256> swallowed{};  // 0, the key itself (intercepted) or the swap's target
  std::array<x11_rules::ModifierKinds, 256> kind_of{};
  x11_rules::ModifierKinds held_mods = 0;

  Impl(Clock& c, XTestInjector& i) : clock(c), injector(i) {}

  void start() {
    std::call_once(started, [this] {
      dispatch_thread = std::thread([this] { dispatch_body(); });
      loop_thread = std::thread([this] {
        try {
          loop_body();
        } catch (const std::exception& e) {
          log_warning(std::string("Keyboard hook: the key loop ended: ") + e.what());
        } catch (...) {
          log_warning("Keyboard hook: the key loop ended");
        }
        release_grab();
      });
    });
  }

  void stop() {
    stop_loop = true;
    if (loop_thread.joinable()) loop_thread.join();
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

  // --- The forwarding loop ---

  void select_events() {
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2) throw PlatformError("The X server has no XInput 2");
    xi_opcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    MaskedSelect masks[2] = {
        {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE},
        {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    xcb_input_xi_select_events(c, connection->root(), 1, &masks[0].head);
    xcb_input_xi_select_events(c, connection->root(), 1, &masks[1].head);
    keyboard->watch_keymap();
    connection->flush();
  }

  // The slave keyboards: the XTEST ones (ours and other programs' keys) and the physical ones.
  std::vector<xcb_input_device_id_t> read_devices() {
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    std::vector<xcb_input_device_id_t> physical;
    xtest_devices.clear();
    if (!reply) return physical;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
      const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                  static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
      const bool slave = it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
      if (x11_rules::is_physical_keyboard(name, slave))
        physical.push_back(it.data->deviceid);
      else if (slave)
        xtest_devices.push_back(it.data->deviceid);
    }
    return physical;
  }

  bool from_xtest(xcb_input_device_id_t source) const {
    for (const auto id : xtest_devices)
      if (id == source) return true;
    return false;
  }

  void take_grab() {
    xcb_connection_t* c = connection->get();
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    for (const xcb_input_device_id_t device : read_devices()) {
      bool have = false;
      for (const auto g : grabbed) have = have || g == device;
      if (have) continue;
      XcbReply<xcb_input_xi_grab_device_reply_t> reply(xcb_input_xi_grab_device_reply(
          c,
          xcb_input_xi_grab_device(c, connection->root(), XCB_CURRENT_TIME, XCB_NONE, device,
                                   XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &mask),
          nullptr));
      if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) grabbed.push_back(device);
    }
    grabbed_now = !grabbed.empty();
  }

  void release_grab() noexcept {
    if (!connection || connection->failed()) return;
    try {
      // Nothing held is lost: it goes on before the grab ends.
      std::deque<GrabbedKey> all;
      {
        std::lock_guard lock(held_mutex);
        all.swap(held);
      }
      for (const GrabbedKey& key : all) pass_on(key);
    } catch (...) {
    }
    xcb_connection_t* c = connection->get();
    for (const auto device : grabbed) xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, device);
    grabbed.clear();
    // A key forwarded down and not yet up would stay down on the XTEST keyboard.
    for (unsigned kc = 0; kc < 256; ++kc) {
      if (down[kc]) send(static_cast<xcb_keycode_t>(kc), false);
      if (swallowed[kc] && swallowed[kc] != kc) send(swallowed[kc], false);
      down[kc] = 0;
      swallowed[kc] = 0;
    }
    connection->flush();
    grabbed_now = false;
  }

  void send(xcb_keycode_t keycode, bool press) {
    xcb_test_fake_input(connection->get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, XCB_NONE);
  }

  void track_modifier(xcb_keycode_t keycode, bool press) {
    if (press) kind_of[keycode] = x11_rules::modifier_kind(keyboard->base_keysym(keycode));
    const x11_rules::ModifierKinds kind = kind_of[keycode];
    if (!kind) return;
    if (!press) kind_of[keycode] = 0;
    x11_rules::ModifierKinds mods = 0;
    for (const auto k : kind_of) mods |= k;
    held_mods = mods;
    held_kinds = mods;
  }

  void post(Work work) {
    gate.on_posted(clock.now());
    ++posted_total;
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back(std::move(work));
    }
    queue_cv.notify_one();
  }

  void post_key(xcb_keycode_t keycode, std::string name, bool repeat) {
    Work work;
    work.event.name = std::move(name);
    work.base = keyboard->base_keysym(keycode);
    work.held = held_mods;
    work.repeat = repeat;
    post(std::move(work));
  }

  // A key of a physical keyboard seen without a grab: it has reached the application already.
  void on_raw_key(const xcb_input_raw_key_press_event_t& e, bool press) {
    if (from_xtest(e.sourceid)) return;
    const auto keycode = static_cast<xcb_keycode_t>(e.detail);
    track_modifier(keycode, press);
    if (!press) return;
    post_key(keycode, keyboard->key_name(keycode, keyboard->query_state()),
             (e.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0);
  }

  // A key of a grabbed keyboard: it reaches nobody unless we pass it on.
  void on_grabbed_key(const xcb_input_key_press_event_t& e, bool press) {
    GrabbedKey key;
    key.keycode = static_cast<xcb_keycode_t>(e.detail);
    key.press = press;
    key.repeat = (e.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
    key.state.base_mods = static_cast<std::uint8_t>(e.mods.base);
    key.state.latched_mods = static_cast<std::uint8_t>(e.mods.latched);
    key.state.locked_mods = static_cast<std::uint8_t>(e.mods.locked);
    key.state.base_group = e.group.base;
    key.state.latched_group = e.group.latched;
    key.state.locked_group = e.group.locked;
    if (hold(key)) return;
    pass_on(key);
  }

  // Type-ahead: held while the engine's corrections for earlier keys are still to come, and
  // while anything is held or being replayed, up to the bound.
  bool hold(const GrabbedKey& key) {
    bool busy;
    {
      std::lock_guard lock(held_mutex);
      busy = !held.empty() || replay_in_flight;
    }
    std::function<void()> notify;
    {
      // The engine's gate is asked under no lock of ours: it takes the engine's own, and the
      // engine calls release_held under it.
      std::lock_guard gate(gate_mutex);
      if (!busy && !(should_hold && should_hold())) return false;
      notify = on_held;
    }
    {
      std::lock_guard lock(held_mutex);
      if (held.size() >= kMaxHeldKeys) {
        if (!overflow_logged) log_warning("Type-ahead: too many keys held; the next ones pass");
        overflow_logged = true;
        return false;
      }
      held.push_back(key);
    }
    if (notify) run_handler(notify);
    return true;
  }

  // The requests of replay_held_key and release_held, carried out on the loop.
  void serve_type_ahead() {
    std::unique_lock lock(held_mutex);
    while (release_requests > 0) {
      std::deque<GrabbedKey> all;
      all.swap(held);
      lock.unlock();
      for (const GrabbedKey& key : all) pass_on(key);
      lock.lock();
      --release_requests;
      ++releases_done;
      overflow_logged = false;
    }
    while (replay_next_requests > 0) {
      std::deque<GrabbedKey> through;
      while (!held.empty()) {
        through.push_back(held.front());
        held.pop_front();
        if (through.back().press) break;
      }
      lock.unlock();
      for (const GrabbedKey& key : through) pass_on(key);
      lock.lock();
      --replay_next_requests;
      replayed_through = posted_total;
      ++replays_done;
      if (held.empty()) overflow_logged = false;
    }
    held_cv.notify_all();
  }

  void pass_on(const GrabbedKey& key) {
    const xcb_keycode_t keycode = key.keycode;
    track_modifier(keycode, key.press);
    if (!key.press) {
      if (const xcb_keycode_t replaced = swallowed[keycode]) {
        swallowed[keycode] = 0;
        if (replaced != keycode) send(replaced, false);
      } else {
        send(keycode, false);
        down[keycode] = 0;
      }
      connection->flush();
      return;
    }
    const Keysym base = keyboard->base_keysym(keycode);
    Handle handle = 0;
    Keysym target = 0;
    if (!x11_rules::key_word(base).empty()) {
      std::lock_guard lock(table_mutex);
      for (const Remap& r : remaps)
        if (r.source == base) {
          handle = r.handle;
          target = r.target;
          break;
        }
    }
    if (handle != 0 && target == 0) {
      swallowed[keycode] = keycode;
      Work work;
      work.intercepted = handle;
      post(std::move(work));
      return;
    }
    if (target != 0) {
      if (const xcb_keycode_t to = keycode_of(target)) {
        send(to, true);
        connection->sync();
        swallowed[keycode] = to;
        post_key(keycode, std::string(x11_rules::key_word(target)), key.repeat);
        return;
      }
    }
    send(keycode, true);
    down[keycode] = 1;
    // The key is in before the engine answers it from another connection.
    connection->sync();
    post_key(keycode, keyboard->key_name(keycode, key.state), key.repeat);
  }

  xcb_keycode_t keycode_of(Keysym keysym) {
    for (unsigned kc = keyboard->min_keycode(); kc <= keyboard->max_keycode(); ++kc)
      if (keyboard->keysym_at(static_cast<xcb_keycode_t>(kc), 0, 0) == keysym) return static_cast<xcb_keycode_t>(kc);
    return 0;
  }

  void on_event(const xcb_generic_event_t& event) {
    if (keyboard->is_xkb_event(event)) {
      keyboard->handle_event(event);
      return;
    }
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (ge.extension != xi_opcode) return;
    switch (ge.event_type) {
      case XCB_INPUT_RAW_KEY_PRESS:
      case XCB_INPUT_RAW_KEY_RELEASE:
        on_raw_key(reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event),
                   ge.event_type == XCB_INPUT_RAW_KEY_PRESS);
        break;
      case XCB_INPUT_KEY_PRESS:
      case XCB_INPUT_KEY_RELEASE:
        on_grabbed_key(reinterpret_cast<const xcb_input_key_press_event_t&>(event), ge.event_type == XCB_INPUT_KEY_PRESS);
        break;
      case XCB_INPUT_HIERARCHY:
        // A keyboard plugged in while we hold the others is taken too.
        if (!grabbed.empty()) take_grab();
        else read_devices();
        break;
      default: break;
    }
  }

  // The screen saver on: the lock screen, or what comes before it. No keys are taken then, so
  // that no correction is typed into a password field and a locker can grab the keyboard.
  void check_lock(Millis now) {
    if (!has_saver || now - saver_checked < kSaverCheck) return;
    saver_checked = now;
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection->root()), nullptr));
    if (info) gate.set_locked(info->state == XCB_SCREENSAVER_STATE_ON);
  }

  void update_gate() {
    const Millis now = clock.now();
    check_lock(now);
    for (const std::uint64_t h = handled.load(); handled_seen < h; ++handled_seen) gate.on_handled(now);
    gate.set_wanted(remap_count.load() > 0);
    const bool should = gate.should_grab(now);
    if (should && grabbed.empty()) {
      take_grab();
    } else if (!should && !grabbed.empty()) {
      if (gate.stalled(now)) log_warning("Keyboard hook: the engine stopped answering; the keyboard grab is released");
      release_grab();
    }
  }

  void loop_body() {
    connection = std::make_unique<XcbConnection>();
    keyboard = std::make_unique<XkbKeyboard>(*connection);
    select_events();
    read_devices();
    const xcb_query_extension_reply_t* saver = xcb_get_extension_data(connection->get(), &xcb_screensaver_id);
    has_saver = saver && saver->present;
    pollfd fds[2] = {{xcb_get_file_descriptor(connection->get()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    while (!stop_loop.load()) {
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        if (read(wake_fd, &count, sizeof count) < 0) count = 0;
      }
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection->get())) {
        try {
          on_event(*event);
        } catch (const std::exception& e) {
          log_warning(std::string("Keyboard hook: a key could not be handed on: ") + e.what());
        }
        std::free(event);
      }
      if (connection->failed()) throw PlatformError("the X server connection broke");
      serve_type_ahead();
      update_gate();
      poll(fds, 2, kPollMs);
    }
  }

  // --- The dispatch thread ---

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
      {
        std::lock_guard lock(queue_mutex);
        handled.fetch_add(1);
      }
      handled_cv.notify_all();
    }
  }

  void dispatch(const Work& work) {
    if (work.intercepted) {
      Handler handler;
      {
        std::lock_guard lock(table_mutex);
        for (const Remap& r : remaps)
          if (r.handle == work.intercepted) handler = r.handler;
      }
      if (handler) run_handler(handler);
      return;
    }
    std::vector<KeyDownHandler> handlers;
    std::vector<Handler> completed;
    {
      std::lock_guard lock(table_mutex);
      handlers = key_down_handlers;
      for (const Hotkeyed& h : hotkeys)
        if (x11_rules::completes_hotkey(h.hotkey, work.base, work.held, work.repeat)) completed.push_back(h.handler);
    }
    for (const KeyDownHandler& handler : handlers) run_handler([&] { handler(work.event); });
    for (const Handler& handler : completed) run_handler(handler);
  }

  void wake() {
    const std::uint64_t one = 1;
    if (write(wake_fd, &one, sizeof one) < 0) {
      // The loop looks again within kPollMs anyway.
    }
  }

  bool replay_next() {
    std::uint64_t ticket;
    {
      std::unique_lock lock(held_mutex);
      if (held.empty() || !grabbed_now.load()) return false;
      replay_in_flight = true;
      ++replay_next_requests;
      ticket = replays_done + static_cast<std::uint64_t>(replay_next_requests);
    }
    wake();
    std::uint64_t through = 0;
    {
      std::unique_lock lock(held_mutex);
      held_cv.wait_for(lock, std::chrono::seconds(1), [&] { return replays_done >= ticket; });
      through = replayed_through;
    }
    {
      // The replayed key-down is handled as the user's before this returns.
      std::unique_lock lock(queue_mutex);
      handled_cv.wait_for(lock, std::chrono::seconds(1), [&] { return handled.load() >= through; });
    }
    std::lock_guard lock(held_mutex);
    replay_in_flight = replay_next_requests > 0;
    return true;
  }

  void release_all() {
    std::uint64_t ticket;
    {
      std::lock_guard lock(held_mutex);
      if (held.empty() && !replay_in_flight) return;
      ++release_requests;
      ticket = releases_done + static_cast<std::uint64_t>(release_requests);
    }
    wake();
    std::unique_lock lock(held_mutex);
    held_cv.wait_for(lock, std::chrono::seconds(1), [&] { return releases_done >= ticket; });
  }

  Handle add_remap(Keysym source, Keysym target, Handler handler) {
    std::lock_guard lock(table_mutex);
    const Handle handle = next_handle++;
    remaps.push_back({handle, source, target, std::move(handler)});
    remap_count = remaps.size();
    return handle;
  }
};

namespace {

Keysym required_word(std::string_view name) {
  const Keysym k = x11_rules::word_keysym(name);
  if (k == 0) throw PlatformError("Unknown key name: " + std::string(name));
  return k;
}

}  // namespace

X11KeyboardHook::X11KeyboardHook(Clock& clock, XTestInjector& injector)
    : impl_(std::make_unique<Impl>(clock, injector)) {
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wake_fd < 0) throw PlatformError("Keyboard hook: no eventfd");
}

X11KeyboardHook::~X11KeyboardHook() {
  impl_->stop();
  close(impl_->wake_fd);
}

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
  const Keysym k = required_word(name);
  const x11_rules::ModifierKinds kind = x11_rules::modifier_kind(k);
  return kind != 0 && (impl_->held_kinds.load() & kind) != 0;
}

void X11KeyboardHook::tap(std::string_view name) { impl_->injector.tap(name); }

void X11KeyboardHook::type_text(std::u32string_view text) { impl_->injector.type_text(text); }

void X11KeyboardHook::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  std::lock_guard lock(impl_->gate_mutex);
  impl_->should_hold = std::move(should_hold);
  impl_->on_held = std::move(on_held);
}

bool X11KeyboardHook::replay_held_key() { return impl_->replay_next(); }

void X11KeyboardHook::release_held() { impl_->release_all(); }

bool X11KeyboardHook::capturing() const { return impl_->grabbed_now.load(); }

}  // namespace mirvane::x11
