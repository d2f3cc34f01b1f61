#include "platform/win32/key_names.h"

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

struct WordRow {
  std::uint32_t vk;
  std::string_view word;
};

// The first row of a word is the key it stands for when it is sent or intercepted.
constexpr WordRow kWords[] = {
    {VK_BACK, "backspace"},
    {VK_TAB, "tab"},
    {VK_CLEAR, "clear"},
    {VK_RETURN, "enter"},
    {VK_SHIFT, "shift"},
    {VK_LSHIFT, "shift"},
    {VK_RSHIFT, "shift"},
    {VK_CONTROL, "ctrl"},
    {VK_LCONTROL, "ctrl"},
    {VK_RCONTROL, "ctrl"},
    {VK_MENU, "alt"},
    {VK_LMENU, "alt"},
    {VK_RMENU, "alt"},
    {VK_PAUSE, "pause"},
    {VK_CAPITAL, "caps lock"},
    {VK_ESCAPE, "esc"},
    {VK_SPACE, "space"},
    {VK_PRIOR, "page up"},
    {VK_NEXT, "page down"},
    {VK_END, "end"},
    {VK_HOME, "home"},
    {VK_LEFT, "left"},
    {VK_UP, "up"},
    {VK_RIGHT, "right"},
    {VK_DOWN, "down"},
    {VK_SELECT, "select"},
    {VK_PRINT, "print"},
    {VK_EXECUTE, "execute"},
    {VK_SNAPSHOT, "print screen"},
    {VK_INSERT, "insert"},
    {VK_DELETE, "delete"},
    {VK_HELP, "help"},
    {VK_LWIN, "windows"},
    {VK_RWIN, "windows"},
    {VK_APPS, "menu"},
    {VK_SLEEP, "sleep"},
    {VK_NUMLOCK, "num lock"},
    {VK_SCROLL, "scroll lock"},
    {VK_BROWSER_BACK, "browser back"},
    {VK_BROWSER_FORWARD, "browser forward"},
    {VK_BROWSER_REFRESH, "browser refresh"},
    {VK_BROWSER_STOP, "browser stop"},
    {VK_BROWSER_SEARCH, "browser search"},
    {VK_BROWSER_FAVORITES, "browser favorites"},
    {VK_BROWSER_HOME, "browser home"},
    {VK_VOLUME_MUTE, "volume mute"},
    {VK_VOLUME_DOWN, "volume down"},
    {VK_VOLUME_UP, "volume up"},
    {VK_MEDIA_NEXT_TRACK, "next track"},
    {VK_MEDIA_PREV_TRACK, "previous track"},
    {VK_MEDIA_STOP, "stop media"},
    {VK_MEDIA_PLAY_PAUSE, "play/pause media"},
    {VK_LAUNCH_MAIL, "start mail"},
    {VK_LAUNCH_MEDIA_SELECT, "select media"},
    {VK_LAUNCH_APP1, "start application 1"},
    {VK_LAUNCH_APP2, "start application 2"},
};

// Index i is the key VK_F1 + i in both lookups, so the order must stay: "f5" at index 4 is VK_F1 +
// 4.
constexpr std::array<std::string_view, 24> kFunctionKeys = {
    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};

// False for control characters and DEL. With n of 0 or less the loop never runs and the answer is
// true, so callers test n first.
bool printable(const wchar_t* units, int n) {
  for (int i = 0; i < n; ++i)
    if (units[i] < 0x20 || units[i] == 0x7F) return false;
  return true;
}

// ToUnicodeEx with flag bit 2 (0x4): the kernel's dead-key state is not changed.
int translate(const KeyStroke& key, Modifiers modifiers, HKL layout, wchar_t* out, int capacity) {
  BYTE state[256] = {};
  const auto set = [&](Modifiers bits, int generic, int left, int right, Modifiers left_bit) {
    if (!(modifiers & bits)) return;
    state[generic] = 0x80;
    // With both sides held, only the left one is marked beside the generic key.
    state[(modifiers & left_bit) ? left : right] = 0x80;
  };
  set(kShiftHeld, VK_SHIFT, VK_LSHIFT, VK_RSHIFT, kLeftShift);
  set(kCtrlHeld, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, kLeftCtrl);
  set(kAltHeld, VK_MENU, VK_LMENU, VK_RMENU, kLeftAlt);
  if (modifiers & kCapsLockOn) state[VK_CAPITAL] = 0x01;
  // The result is the number of units written, 0 for no character and negative for a dead key.
  return ToUnicodeEx(key.vk, key.scan & 0xFF, state, out, capacity, 0x4, layout);
}

}  // namespace

Modifiers modifier_bit(std::uint32_t vk) noexcept {
  switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT: return kLeftShift;
    case VK_RSHIFT: return kRightShift;
    case VK_CONTROL:
    case VK_LCONTROL: return kLeftCtrl;
    case VK_RCONTROL: return kRightCtrl;
    case VK_MENU:
    case VK_LMENU: return kLeftAlt;
    case VK_RMENU: return kRightAlt;
    case VK_LWIN: return kLeftWin;
    case VK_RWIN: return kRightWin;
    default: return 0;
  }
}

// Sides are tracked apart: from 0x01 (left Shift), right Shift down gives 0x03 and left Shift up
// then 0x02, so Shift still counts as held. Only the first Caps Lock press flips its bit, since
// the repeats of a held key would flip it back and forth.
Modifiers apply_key(Modifiers state, std::uint32_t vk, bool down, bool repeat) noexcept {
  if (vk == VK_CAPITAL) return (down && !repeat) ? static_cast<Modifiers>(state ^ kCapsLockOn) : state;
  const Modifiers bit = modifier_bit(vk);
  return down ? static_cast<Modifiers>(state | bit) : static_cast<Modifiers>(state & ~bit);
}

std::string_view key_word(std::uint32_t vk) noexcept {
  if (vk >= VK_F1 && vk <= VK_F24) return kFunctionKeys[vk - VK_F1];
  for (const auto& row : kWords)
    if (row.vk == vk) return row.word;
  return {};
}

// Letter and digit keys have the codes of their upper-case ASCII characters: 'a' gives 0x61 - 0x61
// + 0x41 = 0x41. An upper-case name falls through to word_key and gives 0.
std::uint32_t virtual_key_for(std::string_view name) noexcept {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
  }
  return word_key(name);
}

// The first matching row wins: "shift" gives VK_SHIFT and "windows" VK_LWIN. "alt_l" has no row,
// and key_word names that key "alt", so the name works in this direction only.
std::uint32_t word_key(std::string_view name) noexcept {
  if (name == "alt_l") return VK_LMENU;
  for (std::size_t i = 0; i < kFunctionKeys.size(); ++i)
    if (kFunctionKeys[i] == name) return static_cast<std::uint32_t>(VK_F1 + i);
  for (const auto& row : kWords)
    if (row.word == name) return row.vk;
  return 0;
}

Key neutral_key(std::uint32_t vk) noexcept {
  if (vk >= 'A' && vk <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<Key>(static_cast<int>(Key::Digit0) + static_cast<int>(vk - '0'));
  if (vk >= VK_F1 && vk <= VK_F24) return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(vk - VK_F1));
  if (modifier_bit(vk) & kShiftHeld) return Key::Shift;
  if (modifier_bit(vk) & kCtrlHeld) return Key::Ctrl;
  if (modifier_bit(vk) & kAltHeld) return Key::Alt;
  if (modifier_bit(vk) & kWinHeld) return Key::Win;
  if (vk == VK_CAPITAL) return Key::CapsLock;
  // The other keys the engine's vocabulary names, by their word.
  const std::string_view word = key_word(vk);
  const Key key = word.empty() ? Key::None : key_for_name(word);
  return key == Key::None ? Key::Other : key;
}

std::uint8_t neutral_modifiers(Modifiers held, bool altgr_ctrl) noexcept {
  const bool altgr = altgr_ctrl && (held & kRightAlt);
  std::uint8_t bits = 0;
  if (held & kShiftHeld) bits |= kModShift;
  if ((held & kRightCtrl) || ((held & kLeftCtrl) && !altgr_ctrl)) bits |= kModCtrl;
  if ((held & kLeftAlt) || ((held & kRightAlt) && !altgr)) bits |= kModAlt;
  if (altgr) bits |= kModAltGr;
  if (held & kWinHeld) bits |= kModWin;
  if (held & kCapsLockOn) bits |= kModCapsLock;
  return bits;
}

bool is_extended_key(std::uint32_t vk) noexcept {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU: case VK_LWIN: case VK_RWIN:
    case VK_APPS: case VK_DIVIDE: case VK_NUMLOCK: case VK_SNAPSHOT:
      return true;
    default:
      return false;
  }
}

std::string key_name(const KeyStroke& key, std::uintptr_t layout) {
  if (key.vk == VK_PACKET) return to_utf8(std::wstring(1, static_cast<wchar_t>(key.scan & 0xFFFF)));
  // Words come before the layout: Space would otherwise be named " ", and Enter, which types a
  // control character, would end up as "vk_0d".
  if (const auto word = key_word(key.vk); !word.empty()) return std::string(word);

  const HKL hkl = reinterpret_cast<HKL>(layout);
  wchar_t units[8];
  Modifiers modifiers = key.modifiers;
  // Ctrl alone only turns letters into control characters: the name is the character without it.
  if ((modifiers & kCtrlHeld) && !(modifiers & kAltHeld)) modifiers &= ~kCtrlHeld;
  int n = translate(key, modifiers, hkl, units, 8);
  // Ctrl is still set here only together with Alt. When that pair types nothing printable, both
  // are dropped: Ctrl+Alt+A gives "a" where the layout has no AltGr character on A.
  if ((n <= 0 || !printable(units, n)) && (modifiers & kCtrlHeld)) {
    modifiers &= ~(kCtrlHeld | kAltHeld);
    n = translate(key, modifiers, hkl, units, 8);
  }
  if (n > 0 && printable(units, n)) return to_utf8(std::wstring_view(units, static_cast<std::size_t>(n)));
  // The keypad types the same on every layout; some systems translate it only with Num Lock on.
  if (key.vk >= VK_NUMPAD0 && key.vk <= VK_NUMPAD9) return std::string(1, static_cast<char>('0' + key.vk - VK_NUMPAD0));
  switch (key.vk) {
    case VK_MULTIPLY: return "*";
    case VK_ADD: return "+";
    case VK_SUBTRACT: return "-";
    case VK_DIVIDE: return "/";
    default: break;
  }

  char fallback[8];
  std::snprintf(fallback, sizeof fallback, "vk_%02x", static_cast<unsigned>(key.vk & 0xFF));
  return fallback;
}

// "ctrl+shift+a" gives kCtrlHeld | kShiftHeld and the key 'A'. An empty part, as in "ctrl++", an
// unknown name or a second ordinary key rejects the whole combination; a repeated modifier changes
// nothing.
std::optional<Hotkey> parse_hotkey(std::string_view combo) {
  Hotkey hotkey;
  bool any = false;
  while (true) {
    const auto plus = combo.find('+');
    const std::string_view part = combo.substr(0, plus);
    const std::uint32_t vk = virtual_key_for(part);
    if (vk == 0) return std::nullopt;
    if (const Modifiers bit = modifier_bit(vk)) {
      // Either side will do, so the single bit is widened to its kind: "ctrl" arrives as kLeftCtrl
      // (0x04) and is stored as kCtrlHeld (0x0C).
      hotkey.modifiers |= (bit & kShiftHeld) ? kShiftHeld : (bit & kCtrlHeld) ? kCtrlHeld
                          : (bit & kAltHeld)   ? kAltHeld
                                               : kWinHeld;
    } else {
      if (hotkey.vk != 0) return std::nullopt;
      hotkey.vk = vk;
    }
    any = true;
    if (plus == std::string_view::npos) break;
    combo.remove_prefix(plus + 1);
  }
  if (!any) return std::nullopt;
  return hotkey;
}

// `held` is widened by kind as in parse_hotkey, so right Ctrl alone (0x08) becomes 0x0C and
// matches "ctrl". Caps Lock belongs to no kind and does not matter.
bool completes_hotkey(const Hotkey& hotkey, std::uint32_t vk, Modifiers held, bool repeat) noexcept {
  if (repeat) return false;
  Modifiers kinds = 0;
  for (const Modifiers kind : {kShiftHeld, kCtrlHeld, kAltHeld, kWinHeld})
    if (held & kind) kinds |= kind;
  // Equality, not a subset: Ctrl+Shift+A does not complete "ctrl+a".
  if (kinds != hotkey.modifiers) return false;
  if (hotkey.vk != 0) return vk == hotkey.vk;
  const Modifiers bit = modifier_bit(vk);
  // For modifiers alone, the key going down must be one of them, so pressing A while Ctrl, Shift
  // and Alt are held does not complete "ctrl+shift+alt".
  return bit != 0 && (bit & hotkey.modifiers);
}

}  // namespace mirvane::win32
