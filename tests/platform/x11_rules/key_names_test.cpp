#include "platform/x11_rules/key_names.h"

#include <gtest/gtest.h>

namespace mirvane::x11_rules {
namespace {

TEST(X11KeyNamesTest, NamesKeysAsTheEngineExpects) {
  struct Case {
    Keysym keysym;
    char32_t produced;
    const char* name;
  };
  const Case cases[] = {
      {0xff0d, U'\r', "enter"},        {0xff8d, U'\r', "enter"},  // the keypad's Enter too
      {0xff08, 0x08, "backspace"},     {0xff51, 0, "left"},        {0xff96, 0, "left"},  // KP_Left
      {0xffff, 0x7f, "delete"},        {0x0020, U' ', "space"},    {0xffe3, 0, "ctrl"},
      {0xfe03, 0, "alt gr"},           {0xffc2, 0, "f5"},          {0xffd5, 0, "f24"},
      {0x0cf9, U'ש', "ש"},             {0x0061, U'a', "a"},        {0x0031, U'1', "1"},
      {0x05e4, U'ف', "ف"},
      // The lam-alef keys of "ara" carry the ligature; Tk stores the two letters.
      {0x0100fefb, U'\uFEFB', "\u0644\u0627"}, {0x0100fef7, U'\uFEF7', "\u0644\u0623"},
      {0x0100fef5, U'\uFEF5', "\u0644\u0622"}, {0x0100fef9, U'\uFEF9', "\u0644\u0625"},
      {0x0100fefc, U'\uFEFC', "\uFEFC"},  // a final form is no key's: it stays one character
      // A key that types nothing: a dead key, an unnamed function key.
      {0xfe51, 0, "keysym_0xfe51"},    {0x1008ff13, 0, "keysym_0x1008ff13"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_event_name(c.keysym, c.produced), c.name) << std::hex << c.keysym;
}

TEST(X11KeyNamesTest, SendsEveryWordTheEngineTapsAndEveryCharacterByItsKeysym) {
  for (const char* word : {"backspace", "delete", "enter", "home", "end", "left", "right", "up", "shift",
                           "alt_l", "ctrl", "space", "f5"}) {
    const Keysym keysym = word_keysym(word);
    ASSERT_NE(keysym, 0u) << word;
    if (std::string_view(word) != "alt_l") {
      EXPECT_EQ(key_word(keysym), word) << "the first row is the one sent";
    }
  }
  EXPECT_EQ(word_keysym("alt_l"), 0xffe9u);
  EXPECT_EQ(word_keysym("שלום"), 0u);
  EXPECT_EQ(character_keysym(U'a'), 0x61u);
  EXPECT_EQ(character_keysym(U'é'), 0xe9u) << "Latin-1 is its own keysym";
  EXPECT_EQ(character_keysym(U'\uFEFB'), 0x0100fefbu);
  EXPECT_EQ(character_keysym(U'\U0001F600'), 0x0101f600u);
  EXPECT_EQ(character_keysym(U'\n'), 0u);
  EXPECT_EQ(character_keysym(0xD800), 0u);
}

TEST(X11KeyNamesTest, HotkeysCountModifierKindsAndIgnoreAltGrAndRepeats) {
  const auto start_stop = parse_hotkey("ctrl+shift+alt");
  ASSERT_TRUE(start_stop);
  EXPECT_EQ(start_stop->modifiers, kCtrl | kShift | kAlt);
  EXPECT_TRUE(completes_hotkey(*start_stop, 0xffe9, kCtrl | kShift | kAlt, false)) << "the last modifier pressed";
  EXPECT_FALSE(completes_hotkey(*start_stop, 0xffe9, kCtrl | kShift | kAlt, true)) << "auto-repeat";
  EXPECT_FALSE(completes_hotkey(*start_stop, 0xfe03, kCtrl | kShift, false)) << "AltGr is no Alt";
  EXPECT_FALSE(completes_hotkey(*start_stop, 0xffe9, kCtrl | kShift | kAlt | kSuper, false));

  const auto select_all = parse_hotkey("ctrl+a");
  ASSERT_TRUE(select_all);
  EXPECT_TRUE(completes_hotkey(*select_all, U'a', kCtrl, false));
  EXPECT_FALSE(completes_hotkey(*select_all, U'a', kCtrl | kShift, false));
  EXPECT_TRUE(parse_hotkey("ctrl+shift+left"));
  for (const char* bad : {"", "ctrl+", "ctrl+a+b", "hyper+a", "ctrl+A"}) EXPECT_FALSE(parse_hotkey(bad)) << bad;
}

}  // namespace
}  // namespace mirvane::x11_rules
