#include "platform/x11/xkb_keyboard.h"

// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include "base/platform_error.h"

namespace mirvane::x11 {
namespace {

// The first bytes every XKB event shares.
struct XkbEventHead {
  std::uint8_t response_type;
  std::uint8_t xkb_type;
  std::uint16_t sequence;
  xcb_timestamp_t time;
  std::uint8_t device;
};

std::vector<std::string_view> nul_separated(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    parts.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return parts;
}

}  // namespace

XkbKeyboard::XkbKeyboard(XcbConnection& connection) : connection_(connection) {
  std::uint8_t first_error = 0;
  if (!xkb_x11_setup_xkb_extension(connection_.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base_, &first_error))
    throw PlatformError("The X server has no XKB extension");
  device_ = xkb_x11_get_core_keyboard_device_id(connection_.get());
  if (device_ < 0) throw PlatformError("XKB: no core keyboard");
  context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context_) throw PlatformError("xkbcommon: no context");
  try {
    reload();
  } catch (...) {
    xkb_context_unref(context_);
    throw;
  }
}

XkbKeyboard::~XkbKeyboard() {
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

void XkbKeyboard::reload() {
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_.get(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) throw PlatformError("xkbcommon: cannot read the keymap");
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    throw PlatformError("xkbcommon: no keyboard state");
  }
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = state;
  min_keycode_ = static_cast<xcb_keycode_t>(xkb_keymap_min_keycode(keymap_));
  max_keycode_ = static_cast<xcb_keycode_t>(std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), 255));
}

void XkbKeyboard::watch_keymap() {
  const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const std::uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                  XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                  XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  xcb_xkb_select_events_aux(connection_.get(), static_cast<xcb_xkb_device_spec_t>(device_), events, 0, 0, map_parts,
                            map_parts, &details);
  connection_.flush();
}

bool XkbKeyboard::is_xkb_event(const xcb_generic_event_t& event) const {
  return (event.response_type & 0x7f) == event_base_;
}

void XkbKeyboard::handle_event(const xcb_generic_event_t& event) {
  const auto& head = reinterpret_cast<const XkbEventHead&>(event);
  if (head.xkb_type == XCB_XKB_NEW_KEYBOARD_NOTIFY || head.xkb_type == XCB_XKB_MAP_NOTIFY) reload();
}

XkbKeyboard::State XkbKeyboard::query_state() {
  XcbReply<xcb_xkb_get_state_reply_t> reply(xcb_xkb_get_state_reply(
      connection_.get(), xcb_xkb_get_state(connection_.get(), static_cast<xcb_xkb_device_spec_t>(device_)), nullptr));
  if (!reply) throw PlatformError("XKB: cannot read the keyboard state");
  State s;
  s.base_mods = reply->baseMods;
  s.latched_mods = reply->latchedMods;
  s.locked_mods = reply->lockedMods;
  s.base_group = reply->baseGroup;
  s.latched_group = reply->latchedGroup;
  s.locked_group = reply->lockedGroup;
  s.group = reply->group;
  s.mods = reply->mods;
  return s;
}

std::string XkbKeyboard::key_name(xcb_keycode_t keycode, const State& s) {
  xkb_state_update_mask(state_, s.base_mods, s.latched_mods, s.locked_mods, static_cast<xkb_layout_index_t>(s.base_group),
                        static_cast<xkb_layout_index_t>(s.latched_group), s.locked_group);
  const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_, keycode);
  // Ctrl+A names the letter "a", as the engine and the hotkeys expect.
  char32_t produced = xkb_state_key_get_utf32(state_, keycode);
  if (produced < 0x20 && keysym < 0x10000000) produced = xkb_keysym_to_utf32(keysym);
  return x11_rules::key_event_name(keysym, produced);
}

x11_rules::Keysym XkbKeyboard::keysym_at(xcb_keycode_t keycode, unsigned group, unsigned level) {
  const xkb_keysym_t* syms = nullptr;
  const int n = xkb_keymap_key_get_syms_by_level(keymap_, keycode, group, level, &syms);
  return n > 0 ? syms[0] : 0;
}

x11_rules::Keysym XkbKeyboard::base_keysym(xcb_keycode_t keycode) { return keysym_at(keycode, 0, 0); }

unsigned XkbKeyboard::group_count() const { return xkb_keymap_num_layouts(keymap_); }

std::vector<x11_rules::XkbLayout> XkbKeyboard::layouts() {
  if (const auto names = connection_.property(connection_.root(), connection_.atom("_XKB_RULES_NAMES"))) {
    const auto parts = nul_separated(names->bytes);  // rules, model, layout, variant, options
    if (parts.size() >= 3) {
      auto groups = x11_rules::layouts_from_rules(parts[2], parts.size() >= 4 ? parts[3] : std::string_view());
      if (!groups.empty()) return groups;
    }
  }
  std::vector<x11_rules::XkbLayout> groups;
  for (unsigned g = 0; g < group_count(); ++g) {
    const char* name = xkb_keymap_layout_get_name(keymap_, g);
    groups.push_back({name ? name : "", ""});
  }
  return groups;
}

std::u32string XkbKeyboard::letters(unsigned group) {
  std::u32string out;
  if (group >= group_count()) return out;
  for (const std::uint8_t keycode : x11_rules::kLetterKeycodes) {
    const char32_t c = xkb_keysym_to_utf32(keysym_at(keycode, group, 0));
    if (c >= 0x20) out.push_back(c);
  }
  return out;
}

}  // namespace mirvane::x11
