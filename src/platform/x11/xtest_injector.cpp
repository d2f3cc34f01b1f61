#include "platform/x11/xtest_injector.h"

#include <xcb/xtest.h>

#include <vector>

#include "base/logging.h"
#include "base/platform_error.h"
#include "platform/x11_rules/key_names.h"
#include "text/utf.h"

namespace mirvane::x11 {
namespace {

std::u32string decode(std::string_view s) { return utf8_to_u32(s); }

constexpr x11_rules::Keysym kShiftL = 0xffe1;

}  // namespace

XTestInjector::XTestInjector(Clock& clock) : clock_(clock) {}

XTestInjector::~XTestInjector() {
  std::lock_guard guard(lock_);
  unbind_all();
}

void XTestInjector::connect() {
  if (connection_ && !connection_->failed()) return;
  keyboard_.reset();
  pool_.reset();
  connection_ = std::make_unique<XcbConnection>();
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_->get(), &xcb_test_id);
  if (!xtest || !xtest->present) throw PlatformError("The X server has no XTEST extension");
  keyboard_ = std::make_unique<XkbKeyboard>(*connection_);
  keyboard_->watch_keymap();

  // The spare keycodes: those the core mapping binds to nothing.
  const xcb_setup_t* setup = xcb_get_setup(connection_->get());
  const std::uint8_t first = setup->min_keycode;
  const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection_->get(), xcb_get_keyboard_mapping(connection_->get(), first, count), nullptr));
  if (!mapping) throw PlatformError("Cannot read the X keyboard mapping");
  keysyms_per_keycode_ = mapping->keysyms_per_keycode;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  std::vector<std::uint8_t> spare;
  spare_.assign(256, false);
  for (int i = 0; i < count; ++i) {
    bool empty = true;
    for (int k = 0; k < keysyms_per_keycode_; ++k)
      if (keysyms[i * keysyms_per_keycode_ + k] != 0) empty = false;
    if (empty) {
      spare.push_back(static_cast<std::uint8_t>(first + i));
      spare_[first + i] = true;
    }
  }
  pool_ = std::make_unique<x11_rules::SpareKeycodePool>(std::move(spare));
  found_.clear();
  found_group_ = ~0u;
  shift_keycode_ = 0;
}

// A keymap change (setxkbmap, our own bindings) is seen as MapNotify; the keymap is read again
// before the next lookup rather than at each notification.
void XTestInjector::keep_keymap_current() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) {
    if (keyboard_->is_xkb_event(*event)) keymap_changed_ = true;
    std::free(event);
  }
  if (keymap_changed_) {
    keymap_changed_ = false;
    keyboard_->reload();
    found_.clear();
    found_group_ = ~0u;
    shift_keycode_ = 0;
  }
}

std::optional<XTestInjector::Key> XTestInjector::find_in_group(x11_rules::Keysym keysym, unsigned group) {
  if (group != found_group_) {
    found_.clear();
    found_group_ = group;
    for (unsigned kc = keyboard_->min_keycode(); kc <= keyboard_->max_keycode(); ++kc) {
      if (spare_[kc]) continue;
      for (unsigned level = 0; level < 2; ++level) {
        const x11_rules::Keysym k = keyboard_->keysym_at(static_cast<xcb_keycode_t>(kc), group, level);
        if (k == 0) continue;
        const Key key{static_cast<xcb_keycode_t>(kc), level == 1};
        found_.try_emplace(k, key);
        // Layouts use the legacy keysyms (hebrew_shin 0xcf9); a character is asked for by its
        // Unicode keysym.
        if (const x11_rules::Keysym unicode = x11_rules::character_keysym(xkb_keysym_to_utf32(k)))
          found_.try_emplace(unicode, key);
      }
    }
  }
  if (auto it = found_.find(keysym); it != found_.end()) return it->second;
  return std::nullopt;
}

XTestInjector::Key XTestInjector::key_for(x11_rules::Keysym keysym) {
  const unsigned group = keyboard_->query_state().group;
  if (auto key = find_in_group(keysym, group)) return *key;
  // Key words (arrows, Enter) are the same in every group; a group may lack them, the first has them.
  if (!x11_rules::key_word(keysym).empty())
    if (auto key = find_in_group(keysym, 0)) return *key;
  auto slot = pool_->take(keysym, clock_.now());
  if (!slot) {
    const auto ready = pool_->ready_at();
    if (!ready) throw PlatformError("No spare keycode to type a character the layout lacks");
    clock_.sleep_for(*ready - clock_.now());
    slot = pool_->take(keysym, clock_.now());
    if (!slot) throw PlatformError("No spare keycode is free");
  }
  if (slot->bind) bind(slot->keycode, keysym);
  return Key{slot->keycode, false};
}

void XTestInjector::bind(xcb_keycode_t keycode, x11_rules::Keysym keysym) {
  // Every column, so that every group and level types it.
  const std::vector<xcb_keysym_t> columns(keysyms_per_keycode_, keysym);
  const xcb_void_cookie_t cookie =
      xcb_change_keyboard_mapping_checked(connection_->get(), 1, keycode, keysyms_per_keycode_, columns.data());
  if (xcb_generic_error_t* error = xcb_request_check(connection_->get(), cookie)) {
    std::free(error);
    pool_->forget(keycode);
    throw PlatformError("Cannot bind a spare keycode");
  }
}

void XTestInjector::unbind_all() noexcept {
  if (!connection_ || connection_->failed() || !pool_) return;
  const std::vector<xcb_keysym_t> none(keysyms_per_keycode_, 0);
  for (const std::uint8_t keycode : pool_->bound_keycodes())
    xcb_change_keyboard_mapping(connection_->get(), 1, keycode, keysyms_per_keycode_, none.data());
  connection_->sync();
}

void XTestInjector::send(xcb_keycode_t keycode, bool down) {
  xcb_test_fake_input(connection_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                      0, 0, XCB_NONE);
}

void XTestInjector::tap_key(const Key& key) {
  // A key the user holds (its release held back by type-ahead) would make our press a repeat
  // that some applications drop: it is let up first.
  XcbReply<xcb_query_keymap_reply_t> keys(
      xcb_query_keymap_reply(connection_->get(), xcb_query_keymap(connection_->get()), nullptr));
  if (keys && (keys->keys[key.keycode / 8] >> (key.keycode % 8)) & 1) send(key.keycode, false);
  if (key.shift) {
    if (shift_keycode_ == 0) shift_keycode_ = key_for(kShiftL).keycode;
    send(shift_keycode_, true);
  }
  send(key.keycode, true);
  send(key.keycode, false);
  if (key.shift) send(shift_keycode_, false);
}

x11_rules::Keysym XTestInjector::keysym_of(std::string_view name) {
  if (const x11_rules::Keysym k = x11_rules::word_keysym(name)) return k;
  const std::u32string chars = decode(name);
  if (chars.size() != 1) throw PlatformError("Unknown key name: " + std::string(name));
  const x11_rules::Keysym k = x11_rules::character_keysym(chars[0]);
  if (k == 0) throw PlatformError("Unknown key name: " + std::string(name));
  return k;
}

void XTestInjector::tap(std::string_view name) {
  std::lock_guard guard(lock_);
  connect();
  keep_keymap_current();
  if (x11_rules::word_keysym(name) == 0 && decode(name).size() > 1) {
    // Two characters (the lam-alef key word): typed one after the other.
    for (const char32_t c : decode(name)) tap_key(key_for(x11_rules::character_keysym(c)));
  } else {
    tap_key(key_for(keysym_of(name)));
  }
  connection_->sync();
}

void XTestInjector::type_text(std::u32string_view text) {
  std::lock_guard guard(lock_);
  connect();
  keep_keymap_current();
  for (const char32_t c : text) {
    const x11_rules::Keysym k = c == U'\n' ? x11_rules::word_keysym("enter") : x11_rules::character_keysym(c);
    if (k == 0) continue;  // a control character types nothing
    tap_key(key_for(k));
  }
  connection_->sync();
}

void XTestInjector::press(std::string_view name, bool down) {
  std::lock_guard guard(lock_);
  connect();
  keep_keymap_current();
  const Key key = key_for(keysym_of(name));
  send(key.keycode, down);
  connection_->sync();
}

}  // namespace mirvane::x11
