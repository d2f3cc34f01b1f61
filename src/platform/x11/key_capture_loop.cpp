#include "platform/x11/key_capture_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "base/logging.h"
#include "base/platform_error.h"

namespace mirvane::x11 {
namespace {

using x11_rules::Keysym;
using Millis = Clock::Millis;

constexpr int kPollMs = 20;         // how often the loop looks at the gate when no event comes
constexpr Millis kSaverCheck{250};  // how often it asks whether the screen saver (the lock) is on
constexpr auto kReplayTimeout = std::chrono::seconds(1);

struct MaskedSelect {
  xcb_input_event_mask_t head;
  std::uint32_t mask;
};

}  // namespace

KeyCaptureLoop::KeyCaptureLoop(Clock& clock, Client& client) : clock_(clock), client_(client) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw PlatformError("Keyboard hook: no eventfd");
}

KeyCaptureLoop::~KeyCaptureLoop() {
  stop();
  close(wake_fd_);
}

void KeyCaptureLoop::start() {
  std::call_once(started_, [this] {
    thread_ = std::thread([this] {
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

void KeyCaptureLoop::stop() {
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KeyCaptureLoop::handled() {
  {
    std::lock_guard lock(book_mutex_);
    book_.handled();
  }
  book_cv_.notify_all();
}

// --- The loop ---

void KeyCaptureLoop::select_events() {
  xcb_connection_t* c = connection_->get();
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) throw PlatformError("The X server has no XInput 2");
  xi_opcode_ = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
  MaskedSelect masks[2] = {
      {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE},
      {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
  xcb_input_xi_select_events(c, connection_->root(), 1, &masks[0].head);
  xcb_input_xi_select_events(c, connection_->root(), 1, &masks[1].head);
  keyboard_->watch_keymap();
  connection_->flush();
}

// The slave keyboards: the XTEST ones (ours and other programs' keys) and the physical ones.
std::vector<xcb_input_device_id_t> KeyCaptureLoop::read_devices() {
  xcb_connection_t* c = connection_->get();
  XcbReply<xcb_input_xi_query_device_reply_t> reply(
      xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
  std::vector<xcb_input_device_id_t> physical;
  xtest_devices_.clear();
  if (!reply) return physical;
  for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
    const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
    const bool slave = it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
    if (x11_rules::is_physical_keyboard(name, slave))
      physical.push_back(it.data->deviceid);
    else if (slave)
      xtest_devices_.push_back(it.data->deviceid);
  }
  return physical;
}

bool KeyCaptureLoop::from_xtest(xcb_input_device_id_t source) const {
  for (const auto id : xtest_devices_)
    if (id == source) return true;
  return false;
}

void KeyCaptureLoop::take_grab() {
  xcb_connection_t* c = connection_->get();
  const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
  for (const xcb_input_device_id_t device : read_devices()) {
    bool have = false;
    for (const auto g : grabbed_) have = have || g == device;
    if (have) continue;
    XcbReply<xcb_input_xi_grab_device_reply_t> reply(xcb_input_xi_grab_device_reply(
        c,
        xcb_input_xi_grab_device(c, connection_->root(), XCB_CURRENT_TIME, XCB_NONE, device,
                                 XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &mask),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) grabbed_.push_back(device);
  }
  grabbed_now_ = !grabbed_.empty();
}

void KeyCaptureLoop::release_grab() noexcept {
  if (!connection_ || connection_->failed()) return;
  try {
    // Nothing held is lost: it goes on before the grab ends.
    std::deque<GrabbedKey> all;
    {
      std::lock_guard lock(book_mutex_);
      book_.take_all(all);
    }
    for (const GrabbedKey& key : all) pass_on(key);
  } catch (...) {
  }
  xcb_connection_t* c = connection_->get();
  for (const auto device : grabbed_) xcb_input_xi_ungrab_device(c, XCB_CURRENT_TIME, device);
  grabbed_.clear();
  // A key forwarded down and not yet up would stay down on the XTEST keyboard.
  for (unsigned kc = 0; kc < 256; ++kc) {
    if (down_[kc]) send(static_cast<xcb_keycode_t>(kc), false);
    if (swallowed_[kc] && swallowed_[kc] != kc) send(swallowed_[kc], false);
    down_[kc] = 0;
    swallowed_[kc] = 0;
  }
  connection_->flush();
  grabbed_now_ = false;
}

void KeyCaptureLoop::send(xcb_keycode_t keycode, bool press) {
  xcb_test_fake_input(connection_->get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, XCB_NONE);
}

void KeyCaptureLoop::track_modifier(xcb_keycode_t keycode, bool press) {
  if (press) kind_of_[keycode] = x11_rules::modifier_kind(keyboard_->base_keysym(keycode));
  if (!kind_of_[keycode]) return;
  if (!press) kind_of_[keycode] = 0;
  x11_rules::ModifierKinds mods = 0;
  for (const auto k : kind_of_) mods |= k;
  held_kinds_ = mods;
}

void KeyCaptureLoop::report(xcb_keycode_t keycode, std::string name, Keysym base, bool repeat, bool swallowed) {
  gate_.on_posted(clock_.now());
  {
    std::lock_guard lock(book_mutex_);
    book_.reported();
  }
  SeenKey key;
  key.name = std::move(name);
  key.base = base ? base : keyboard_->base_keysym(keycode);
  key.held = held_kinds_.load();
  key.repeat = repeat;
  client_.key_down(std::move(key), swallowed);
}

// A key of a physical keyboard seen without a grab: it has reached the application already.
void KeyCaptureLoop::on_raw_key(const void* event, bool press) {
  const auto& e = *static_cast<const xcb_input_raw_key_press_event_t*>(event);
  if (from_xtest(e.sourceid)) return;
  const auto keycode = static_cast<xcb_keycode_t>(e.detail);
  track_modifier(keycode, press);
  if (!press) return;
  report(keycode, keyboard_->key_name(keycode, keyboard_->query_state()), 0,
         (e.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0, false);
}

// A key of a grabbed keyboard: it reaches nobody unless we pass it on.
void KeyCaptureLoop::on_grabbed_key(const void* event, bool press) {
  const auto& e = *static_cast<const xcb_input_key_press_event_t*>(event);
  GrabbedKey key;
  key.keycode = static_cast<xcb_keycode_t>(e.detail);
  key.press = press;
  key.repeat = (e.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
  key.base_mods = static_cast<std::uint8_t>(e.mods.base);
  key.latched_mods = static_cast<std::uint8_t>(e.mods.latched);
  key.locked_mods = static_cast<std::uint8_t>(e.mods.locked);
  key.base_group = e.group.base;
  key.latched_group = e.group.latched;
  key.locked_group = e.group.locked;
  if (hold(key)) return;
  pass_on(key);
}

bool KeyCaptureLoop::hold(const GrabbedKey& key) {
  bool busy;
  {
    std::lock_guard lock(book_mutex_);
    busy = book_.busy(wired_.load());
  }
  std::function<void()> notify;
  {
    // The gate is asked under no lock of ours: it takes the engine's own, and the engine calls
    // release_all under it.
    std::lock_guard gate(gate_mutex_);
    if (!busy && !(should_hold_ && should_hold_())) return false;
    notify = on_held_;
  }
  x11_rules::TypeAheadBook::Held held;
  std::deque<GrabbedKey> flush;
  {
    std::lock_guard lock(book_mutex_);
    held = book_.hold(key, flush);
  }
  if (held == x11_rules::TypeAheadBook::Held::flushed) {
    // Once per kCapacity events at the most.
    log_warning("Type-ahead buffer full: the held keys went without corrections");
    for (const GrabbedKey& k : flush) pass_on(k, false);
    connection_->flush();
    return true;
  }
  if (notify) {
    try {
      notify();
    } catch (...) {
      log_warning("Type-ahead: the held-key notice failed");
    }
  }
  return true;
}

// The requests of replay_next and release_all, carried out on the loop.
void KeyCaptureLoop::serve_type_ahead() {
  std::deque<GrabbedKey> keys;
  std::unique_lock lock(book_mutex_);
  while (book_.take_release(keys)) {
    lock.unlock();
    for (const GrabbedKey& key : keys) pass_on(key);
    lock.lock();
    book_.release_served();
  }
  while (book_.take_replay(keys)) {
    lock.unlock();
    for (const GrabbedKey& key : keys) pass_on(key);
    lock.lock();
    book_.replay_served();
  }
  lock.unlock();
  book_cv_.notify_all();
}

void KeyCaptureLoop::pass_on(const GrabbedKey& key, bool hand_on) {
  const xcb_keycode_t keycode = key.keycode;
  track_modifier(keycode, key.press);
  if (!key.press) {
    if (const xcb_keycode_t replaced = swallowed_[keycode]) {
      swallowed_[keycode] = 0;
      if (replaced != keycode) send(replaced, false);
    } else {
      send(keycode, false);
      down_[keycode] = 0;
    }
    connection_->flush();
    return;
  }
  if (!hand_on) {
    send(keycode, true);
    down_[keycode] = 1;
    return;
  }
  const Keysym base = keyboard_->base_keysym(keycode);
  const Route route = x11_rules::key_word(base).empty() ? Route{} : client_.route(base);
  if (route.kind == Route::Kind::swallow) {
    swallowed_[keycode] = keycode;
    report(keycode, std::string(x11_rules::key_word(base)), base, key.repeat, true);
    return;
  }
  if (route.kind == Route::Kind::replace) {
    if (const xcb_keycode_t to = keycode_of(route.replacement)) {
      send(to, true);
      connection_->sync();
      swallowed_[keycode] = to;
      report(keycode, std::string(x11_rules::key_word(route.replacement)), route.replacement, key.repeat, false);
      return;
    }
  }
  send(keycode, true);
  down_[keycode] = 1;
  // The key is in before the client answers it from another connection: the server serves its
  // clients in no fixed order.
  connection_->sync();
  XkbKeyboard::State state;
  state.base_mods = key.base_mods;
  state.latched_mods = key.latched_mods;
  state.locked_mods = key.locked_mods;
  state.base_group = key.base_group;
  state.latched_group = key.latched_group;
  state.locked_group = key.locked_group;
  report(keycode, keyboard_->key_name(keycode, state), 0, key.repeat, false);
}

xcb_keycode_t KeyCaptureLoop::keycode_of(Keysym keysym) {
  for (unsigned kc = keyboard_->min_keycode(); kc <= keyboard_->max_keycode(); ++kc)
    if (keyboard_->keysym_at(static_cast<xcb_keycode_t>(kc), 0, 0) == keysym) return static_cast<xcb_keycode_t>(kc);
  return 0;
}

void KeyCaptureLoop::on_event(const xcb_generic_event_t& event) {
  if (keyboard_->is_xkb_event(event)) {
    keyboard_->handle_event(event);
    return;
  }
  if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return;
  const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (ge.extension != xi_opcode_) return;
  switch (ge.event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: on_raw_key(&event, ge.event_type == XCB_INPUT_RAW_KEY_PRESS); break;
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_KEY_RELEASE: on_grabbed_key(&event, ge.event_type == XCB_INPUT_KEY_PRESS); break;
    case XCB_INPUT_HIERARCHY:
      // A keyboard plugged in while we hold the others is taken too.
      if (!grabbed_.empty()) take_grab();
      else read_devices();
      break;
    default: break;
  }
}

// The screen saver on: the lock screen, or what comes before it. No keys are taken then, so
// that no correction is typed into a password field and a locker can grab the keyboard.
void KeyCaptureLoop::check_lock(Millis now) {
  if (!has_saver_ || now - saver_checked_ < kSaverCheck) return;
  saver_checked_ = now;
  xcb_connection_t* c = connection_->get();
  XcbReply<xcb_screensaver_query_info_reply_t> info(
      xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_->root()), nullptr));
  if (info) gate_.set_locked(info->state == XCB_SCREENSAVER_STATE_ON);
}

void KeyCaptureLoop::update_gate() {
  const Millis now = clock_.now();
  check_lock(now);
  std::uint64_t done;
  {
    std::lock_guard lock(book_mutex_);
    done = book_.handled_count();
  }
  for (; handled_seen_ < done; ++handled_seen_) gate_.on_handled(now);
  gate_.set_wanted(client_.wants_capture());
  const bool should = gate_.should_grab(now);
  if (should && grabbed_.empty()) {
    take_grab();
  } else if (!should && !grabbed_.empty()) {
    if (gate_.stalled(now)) log_warning("Keyboard hook: the engine stopped answering; the keyboard grab is released");
    release_grab();
  }
}

void KeyCaptureLoop::loop_body() {
  connection_ = std::make_unique<XcbConnection>();
  keyboard_ = std::make_unique<XkbKeyboard>(*connection_);
  select_events();
  read_devices();
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(connection_->get(), &xcb_screensaver_id);
  has_saver_ = saver && saver->present;
  saver_checked_ = clock_.now() - kSaverCheck;
  pollfd fds[2] = {{xcb_get_file_descriptor(connection_->get()), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (!stop_.load()) {
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      if (read(wake_fd_, &count, sizeof count) < 0) count = 0;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) {
      try {
        on_event(*event);
      } catch (const std::exception& e) {
        log_warning(std::string("Keyboard hook: a key could not be handed on: ") + e.what());
      }
      std::free(event);
    }
    if (connection_->failed()) throw PlatformError("the X server connection broke");
    serve_type_ahead();
    update_gate();
    poll(fds, 2, kPollMs);
  }
}

// --- Other threads ---

void KeyCaptureLoop::wake() {
  const std::uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0) {
    // The loop looks again within kPollMs anyway.
  }
}

void KeyCaptureLoop::set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held) {
  std::lock_guard lock(gate_mutex_);
  should_hold_ = std::move(should_hold);
  on_held_ = std::move(on_held);
  wired_ = static_cast<bool>(should_hold_);
}

bool KeyCaptureLoop::replay_next() {
  {
    // The key-downs handed on before are handled first: their corrections go before the next.
    std::unique_lock lock(book_mutex_);
    if (book_.held() == 0 || !grabbed_now_.load()) return false;
    const std::uint64_t reported = book_.reported_count();
    if (!book_cv_.wait_for(lock, kReplayTimeout, [&] { return book_.handled_through(reported); })) {
      book_.forget_in_flight();
      lock.unlock();
      log_warning("Type-ahead: a key's handlers did not finish in time");
    }
  }
  {
    std::lock_guard gate(gate_mutex_);
    if (should_hold_ && should_hold_()) return true;
  }
  std::uint64_t ticket;
  {
    std::lock_guard lock(book_mutex_);
    ticket = book_.ask_replay();
  }
  if (ticket == 0) return false;
  wake();
  std::unique_lock lock(book_mutex_);
  book_cv_.wait_for(lock, kReplayTimeout, [&] { return book_.replay_served(ticket); });
  // The replayed key-down is handled as the user's before this returns.
  const std::uint64_t through = book_.replayed_through();
  const bool handled = book_cv_.wait_for(lock, kReplayTimeout, [&] { return book_.handled_through(through); });
  if (!handled) book_.forget_in_flight();
  book_.end_replay();
  lock.unlock();
  if (!handled) log_warning("Type-ahead: a replayed key was not handled in time");
  return true;
}

void KeyCaptureLoop::release_all() {
  std::uint64_t ticket;
  {
    std::lock_guard lock(book_mutex_);
    ticket = book_.ask_release();
  }
  if (ticket == 0) return;
  wake();
  std::unique_lock lock(book_mutex_);
  book_cv_.wait_for(lock, kReplayTimeout, [&] { return book_.release_served(ticket); });
}

}  // namespace mirvane::x11
