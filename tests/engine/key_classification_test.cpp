#include "engine/key_classification.h"

#include <gtest/gtest.h>

#include "text/utf.h"

namespace mirvane {
namespace {

KeyEvent key(char32_t c) {
  std::string name;
  append_utf8(name, c);
  return key_event_for(name);
}

TEST(KeyClassification, ArabicScriptRangesAndTheirGaps) {
  struct Case {
    char32_t c;
    bool arabic;
  };
  const Case cases[] = {
      {0x05FF, false}, {0x0600, true},  {0x060B, true},   {0x060C, false},  {0x060D, true},
      {0x061A, true},  {0x061B, false}, {0x061C, true},   {0x0627, true},   {0x06FF, true},
      {0x0700, false}, {0x0750, true},  {0x077F, true},   {0x0780, false},  {0x08A0, true},
      {0x08FF, true},  {0xFB1D, false}, {0xFB50, true},   {0xFDFF, true},   {0xFE00, false},
      {0xFE70, true},  {0xFEFB, true},  {0xFEFF, true},   {0xFF00, false},  {0x10E60, true},
      {0x10E7F, true}, {0x1EC78, false}, {0x1EC79, true}, {0x1ECBF, true},  {0x1ED00, true},
      {0x1ED4F, true}, {0x1EE00, true}, {0x1EEFF, true},  {0x1EF00, false}, {'a', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(arabic_key_to_interact(key(c.c)), c.arabic);
  }
  EXPECT_FALSE(arabic_key_to_interact(key_event_for("\u0644\u0627")));
}

TEST(KeyClassification, HandlerTestsOnOneCharacter) {
  EXPECT_TRUE(is_digit_char('7'));
  EXPECT_TRUE(is_digit_char(0x0660));  // Arabic-Indic zero
  EXPECT_TRUE(is_digit_char(0x06F9));
  // Spaces pass as digits here, so a caller that must tell a space from a number has to test for
  // the space first.
  EXPECT_TRUE(is_digit_char(' '));
  EXPECT_TRUE(is_digit_char(0x3000));  // ideographic space
  EXPECT_FALSE(is_digit_char('x'));
  EXPECT_FALSE(is_digit_char(0x00B2));  // superscript two is not Nd

  for (char32_t c : std::u32string_view(U"<>}{][)(")) EXPECT_TRUE(is_bracket_char(c));
  EXPECT_FALSE(is_bracket_char('/'));

  EXPECT_TRUE(is_thaana_char(0x0780));
  EXPECT_TRUE(is_thaana_char(0x07B1));
  EXPECT_FALSE(is_thaana_char(0x07B2));

  EXPECT_TRUE(is_hebrew_char(0x0590));
  EXPECT_TRUE(is_hebrew_char(0x05B4));  // a point counts too
  EXPECT_TRUE(is_hebrew_char(0x05FF));
  EXPECT_FALSE(is_hebrew_char(0xFB1D));

  EXPECT_TRUE(is_right_to_left_char(0x05D0));
  EXPECT_TRUE(is_right_to_left_char(0x0780));
  EXPECT_TRUE(is_right_to_left_char(0x0628));
  EXPECT_FALSE(is_right_to_left_char('a'));
}

TEST(KeyClassification, SpecialCharactersFollowTheListWhenPresent) {
  const std::optional<std::vector<char32_t>> absent;
  const std::optional<std::vector<char32_t>> empty(std::vector<char32_t>{});
  const std::optional<std::vector<char32_t>> file_default(std::vector<char32_t>{'!', '\'', '*'});

  EXPECT_TRUE(special_char_to_interact(key_event_for("!"), absent));
  EXPECT_TRUE(special_char_to_interact(key_event_for("$"), absent));
  EXPECT_TRUE(special_char_to_interact(key_event_for("%"), absent));
  EXPECT_FALSE(special_char_to_interact(key_event_for("'"), absent));
  EXPECT_TRUE(special_char_to_interact(key(215), absent));
  EXPECT_TRUE(special_char_to_interact(key(247), absent));
  EXPECT_TRUE(special_char_to_interact(key(8216), absent));
  EXPECT_FALSE(special_char_to_interact(key(8217), absent));
  EXPECT_FALSE(special_char_to_interact(key(0x060C), absent));  // Arabic comma

  EXPECT_FALSE(special_char_to_interact(key_event_for("!"), empty));

  EXPECT_TRUE(special_char_to_interact(key_event_for("'"), file_default));
  EXPECT_FALSE(special_char_to_interact(key_event_for("$"), file_default));

  EXPECT_FALSE(special_char_to_interact(key_event_for("up"), absent));
  EXPECT_FALSE(special_char_to_interact(key_event_for(""), absent));
}

// Each bracket is swapped where it stands and the text is not reversed, so a balanced pair comes
// out facing outwards: (w) becomes )w(.
TEST(KeyClassification, ReplaceBracketsMirrorsEachBracketOnly) {
  EXPECT_EQ(replace_brackets("a(b]<"), "a)b[>");
  EXPECT_EQ(replace_brackets(""), "");
  EXPECT_EQ(replace_brackets("{x}[y]<z>(w)"), "}x{]y[>z<)w(");
  EXPECT_EQ(replace_brackets("(\u05e9)"), ")\u05e9(");
}

TEST(KeyClassification, KeyNamesCountCodePointsNotBytes) {
  EXPECT_EQ(key_chars("").count, 0);
  EXPECT_EQ(key_chars("\u05e9").count, 1);
  EXPECT_EQ(key_chars("\u05e9").first, U'\u05e9');
  const KeyChars lam_alef = key_chars("\u0644\u0627");
  EXPECT_EQ(lam_alef.count, 2);
  EXPECT_EQ(lam_alef.second, U'\u0627');
  EXPECT_EQ(key_chars("up").count, 2);
  // The count stops at 3, which stands for three or more: the five letters of enter give 3.
  // Callers can tell one, two and longer names apart, but can't read a length from it.
  EXPECT_EQ(key_chars("enter").count, 3);
  // A stray continuation byte decodes to the replacement character, so malformed input still
  // yields a defined first character.
  EXPECT_EQ(key_chars(std::string_view("\x80", 1)).first, U'\uFFFD');
  EXPECT_EQ(key_chars("\U0001EE00").count, 1);
}

}  // namespace
}  // namespace mirvane
