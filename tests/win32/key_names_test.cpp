/*
 * Checks how a key event becomes a name, how a name resolves back to a virtual key, when a
 * key-down completes a hotkey, and how the set of modifier bits changes from key to key. Keys,
 * scan codes and modifiers are passed in as plain values, so no test sends input or needs a
 * window. The tests share only the layout handle, which the naming test passes to key_name.
 */
#include "platform/win32/key_names.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace mirvane::win32 {
namespace {

// United States English, present on every system.
const std::uintptr_t kUsLayout = reinterpret_cast<std::uintptr_t>(LoadKeyboardLayoutW(L"00000409", 0));

TEST(KeyNamesTest, NamesKeysByCharacterOrKeyWord) {
  struct Case {
    std::uint32_t vk;
    // For VK_PACKET this field carries the UTF-16 unit itself: 0x05D0 must come back as that very
    // character.
    std::uint32_t scan;
    Modifiers modifiers;
    const char* name;
  };
  // Numpad 7 and Home share scan code 0x47, so the virtual key has to decide between "7" and
  // "home".
  const Case cases[] = {
      {'A', 0x1E, 0, "a"},
      {'A', 0x1E, kLeftShift, "A"},
      {'A', 0x1E, kCapsLockOn, "A"},
      {'A', 0x1E, kLeftCtrl, "a"},  // the character without Ctrl
      {'A', 0x1E, kRightCtrl | kLeftShift, "A"},
      {'1', 0x02, kLeftShift, "!"},
      {VK_OEM_4, 0x1A, 0, "["},
      {VK_NUMPAD7, 0x47, 0, "7"},
      {VK_RETURN, 0x1C, 0, "enter"},
      {VK_SPACE, 0x39, 0, "space"},
      {VK_BACK, 0x0E, kLeftCtrl, "backspace"},
      {VK_DELETE, 0x53, 0, "delete"},
      {VK_HOME, 0x47, 0, "home"},
      {VK_LEFT, 0x4B, 0, "left"},
      {VK_LCONTROL, 0x1D, 0, "ctrl"},
      {VK_RSHIFT, 0x36, 0, "shift"},
      {VK_LMENU, 0x38, 0, "alt"},
      {VK_ESCAPE, 0x01, 0, "esc"},
      {VK_F5, 0x3F, 0, "f5"},
      {VK_F24, 0x76, 0, "f24"},
      {VK_PACKET, 0x05D0, 0, "\u05d0"},
      {VK_PACKET, 0xFEFB, kLeftShift, "\ufefb"},
      {0xFF, 0, 0, "vk_ff"},  // types nothing and has no word
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_name({c.vk, c.scan, c.modifiers}, kUsLayout), c.name) << "vk " << c.vk << " modifiers " << c.modifiers;
}

TEST(KeyNamesTest, ResolvesTheNamesTheEngineSendsAndIntercepts) {
  EXPECT_EQ(word_key("backspace"), static_cast<std::uint32_t>(VK_BACK));
  EXPECT_EQ(word_key("home"), static_cast<std::uint32_t>(VK_HOME));
  // Names do not round-trip exactly: key_name calls VK_LMENU plain "alt", while "alt_l" picks the
  // left key.
  EXPECT_EQ(word_key("alt_l"), static_cast<std::uint32_t>(VK_LMENU));
  EXPECT_EQ(word_key("f12"), static_cast<std::uint32_t>(VK_F12));
  // Zero means no such key word; virtual_key_for below does resolve the same character.
  EXPECT_EQ(word_key("a"), 0u);  // a character, typed as itself
  EXPECT_EQ(virtual_key_for("a"), static_cast<std::uint32_t>('A'));
  EXPECT_EQ(virtual_key_for("\u05d0"), 0u);
}

TEST(KeyNamesTest, HotkeysFireOnceWhenTheirLastKeyGoesDownWithExactlyTheirModifiers) {
  const auto toggle = parse_hotkey("ctrl+shift+alt");
  const auto select_all = parse_hotkey("ctrl+a");
  const auto macro = parse_hotkey("ctrl+shift+left");
  // Fatal on failure, because the table below dereferences all three results.
  ASSERT_TRUE(toggle && select_all && macro);
  EXPECT_FALSE(parse_hotkey("ctrl+nosuchkey"));
  EXPECT_FALSE(parse_hotkey("a+b"));
  EXPECT_FALSE(parse_hotkey(""));

  struct Case {
    const Hotkey* hotkey;
    std::uint32_t vk;
    Modifiers held;  // after the key-down
    bool repeat;
    bool fires;
  };
  // A key-down fires only if it belongs to the hotkey and the held modifiers match it: an extra
  // Win or Shift blocks it, while Caps Lock is ignored. Ctrl going down does not fire ctrl+a,
  // although the modifiers match, because 'A' is the key that completes it.
  const Case cases[] = {
      {&*toggle, VK_LMENU, kLeftCtrl | kLeftShift | kLeftAlt, false, true},
      {&*toggle, VK_RSHIFT, kRightCtrl | kRightShift | kLeftAlt, false, true},  // either side
      {&*toggle, VK_LMENU, kLeftCtrl | kLeftShift | kLeftAlt, true, false},     // held down
      {&*toggle, VK_LMENU, kLeftCtrl | kLeftAlt, false, false},
      {&*toggle, VK_LWIN, kLeftCtrl | kLeftShift | kLeftAlt | kLeftWin, false, false},
      {&*select_all, 'A', kLeftCtrl, false, true},
      {&*select_all, 'A', kLeftCtrl | kCapsLockOn, false, true},
      {&*select_all, 'A', kLeftCtrl | kLeftShift, false, false},
      {&*select_all, 'A', 0, false, false},
      {&*select_all, VK_LCONTROL, kLeftCtrl, false, false},
      {&*macro, VK_LEFT, kLeftCtrl | kLeftShift, false, true},
      {&*macro, VK_RIGHT, kLeftCtrl | kLeftShift, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(completes_hotkey(*c.hotkey, c.vk, c.held, c.repeat), c.fires) << "vk " << c.vk << " held " << c.held;
}

TEST(KeyNamesTest, TracksModifiersAndTheCapsLockToggle) {
  Modifiers m = 0;
  // apply_key returns the new set, so each result is fed into the next call.
  m = apply_key(m, VK_LSHIFT, true, false);
  m = apply_key(m, VK_RCONTROL, true, false);
  EXPECT_EQ(m, kLeftShift | kRightCtrl);
  m = apply_key(m, VK_LSHIFT, false, false);
  EXPECT_EQ(m, kRightCtrl);
  m = apply_key(m, VK_CAPITAL, true, false);
  m = apply_key(m, VK_CAPITAL, true, true);  // auto-repeat does not flip it back
  // Releasing Caps Lock leaves its bit set, unlike Shift, whose bit goes with the key.
  m = apply_key(m, VK_CAPITAL, false, false);
  EXPECT_EQ(m, kRightCtrl | kCapsLockOn);
}

}  // namespace
}  // namespace mirvane::win32
