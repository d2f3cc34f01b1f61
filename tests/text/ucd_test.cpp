/*
 * Spot-checks the Unicode lookups that bidi ordering and Arabic shaping rest on: classes, mirrors,
 * brackets, categories, white space, joining data and presentation forms. Each test passes chosen
 * code points to free functions and compares the answers with literal values, sharing no state
 * with the others. The picks lean towards edges such as surrogates, unassigned values, and
 * characters that differ from a close relative in one property.
 */
#include "text/ucd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mirvane::ucd {
namespace {

TEST(UcdTest, BidiClassesOfAssignedAndUnassignedCodePoints) {
  struct Case {
    char32_t c;
    BidiClass expected;
  };
  // Near relatives are listed on purpose: the digits U+0660 and U+06F0 are AN and EN, and the
  // letters U+05D0 and U+0627 are R and AL.
  const Case cases[] = {
      {U'A', BidiClass::L},       {U'0', BidiClass::EN},      {U'+', BidiClass::ES},
      {U'$', BidiClass::ET},      {U',', BidiClass::CS},      {U' ', BidiClass::WS},
      {U'\t', BidiClass::S},      {U'\n', BidiClass::B},      {0x2029, BidiClass::B},
      {U'!', BidiClass::ON},      {0x05D0, BidiClass::R},     {0x0627, BidiClass::AL},
      {0x0660, BidiClass::AN},    {0x06F0, BidiClass::EN},    {0x064B, BidiClass::NSM},
      {0x200B, BidiClass::BN},    {0x202A, BidiClass::LRE},   {0x202E, BidiClass::RLO},
      {0x202C, BidiClass::PDF},   {0x2066, BidiClass::LRI},   {0x2068, BidiClass::FSI},
      {0x2069, BidiClass::PDI},   {0x200F, BidiClass::R},     {0x061C, BidiClass::AL},
      {0x1F600, BidiClass::ON},
      // Unassigned: the defaults of the right-to-left and currency blocks, noncharacters and
      // default ignorables as BN, everything else L.
      {0x05FF, BidiClass::R},     {0x07BF, BidiClass::AL},    {0x20CF, BidiClass::ET},
      {0xFDD0, BidiClass::BN},    {0x1EFFF, BidiClass::R},    {0xE0FFF, BidiClass::BN},
      {0x50000, BidiClass::L},    {0xD800, BidiClass::L},     {0xDFFF, BidiClass::L},
      {0x110000, BidiClass::L},   {0xFFFFFFFF, BidiClass::L},
  };
  for (const Case& c : cases) {
    // The cast makes the stream print the failing code point as a hex number.
    EXPECT_EQ(bidi_class(c.c), c.expected) << std::hex << static_cast<unsigned>(c.c);
  }
  const char32_t text[] = {U'a', 0x05D0, U'1', 0x0627};
  BidiClass out[4];
  // The array form fills one class per character. The two right-to-left letters sit at indexes 1
  // and 3, next to a Latin letter and a digit, so a result shifted by one would fail.
  bidi_classes(text, 4, out);
  EXPECT_EQ(out[1], BidiClass::R);
  EXPECT_EQ(out[3], BidiClass::AL);
}

TEST(UcdTest, MirrorsAndBracketPairs) {
  EXPECT_EQ(mirror(U'('), U')');
  EXPECT_EQ(mirror(U'>'), U'<');
  EXPECT_EQ(mirror(0x2264), 0x2265);
  EXPECT_EQ(mirror(U'a'), U'a');
  // A character without a mirror comes back unchanged, and so does a surrogate, so the caller
  // needs no check beforehand.
  EXPECT_EQ(mirror(0xD800), 0xD800u);
  EXPECT_EQ(bracket_type(U'['), BracketType::Open);
  EXPECT_EQ(bracket_type(U'}'), BracketType::Close);
  EXPECT_EQ(bracket_type(U'<'), BracketType::None);  // mirrored but no bracket
  EXPECT_EQ(paired_bracket(U'{'), U'}');
  // U+2329 pairs with U+232A, not with the canonically equivalent U+3009; code that must match the
  // two kinds has to map them itself.
  EXPECT_EQ(paired_bracket(0x2329), 0x232A);
  EXPECT_EQ(paired_bracket(0x3009), 0x3008);
  EXPECT_EQ(paired_bracket(U'x'), U'x');
}

TEST(UcdTest, CategoriesClassesAndWhiteSpace) {
  EXPECT_TRUE(is_letter(U'z'));
  EXPECT_TRUE(is_letter(0x05D0));
  EXPECT_TRUE(is_letter(0x02B0));  // Lm
  EXPECT_FALSE(is_letter(U'1'));
  EXPECT_FALSE(is_letter(0x0378));  // unassigned
  EXPECT_TRUE(is_decimal_digit(0x0669));
  EXPECT_TRUE(is_decimal_digit(0x06F9));
  EXPECT_FALSE(is_decimal_digit(0x00B2));  // No, not Nd
  EXPECT_TRUE(is_mark(0x05B4));
  EXPECT_TRUE(is_mark(0x0903));  // Mc
  EXPECT_TRUE(is_mark(0x20DD));  // Me
  EXPECT_FALSE(is_mark(U'a'));
  EXPECT_EQ(general_category(0x0640), GeneralCategory::Lm);
  // Surrogates are reported as Cn rather than Cs, while private use characters keep their own
  // category, Co.
  EXPECT_EQ(general_category(0xD800), GeneralCategory::Cn);
  EXPECT_EQ(general_category(0xE000), GeneralCategory::Co);
  // Canonical ordering sorts adjacent marks by these numbers, so class 10 goes before 33 and 33
  // before 230; a character of class 0 stays in place.
  EXPECT_EQ(combining_class(0x05B0), 10);
  EXPECT_EQ(combining_class(0x0651), 33);
  EXPECT_EQ(combining_class(0x0301), 230);
  EXPECT_EQ(combining_class(U'a'), 0);
  EXPECT_TRUE(is_white_space(U' '));
  // The no-break space has the Unicode White_Space property; the zero width space below does not,
  // despite its name.
  EXPECT_TRUE(is_white_space(0x00A0));
  EXPECT_TRUE(is_white_space(0x3000));
  EXPECT_FALSE(is_white_space(0x200B));
}

TEST(UcdTest, JoiningData) {
  EXPECT_EQ(joining_type(0x0628), JoiningType::D);
  EXPECT_EQ(joining_type(0x0627), JoiningType::R);
  // Tatweel and the zero width joiner are join-causing: a letter beside them takes a joined form.
  EXPECT_EQ(joining_type(0x0640), JoiningType::C);
  EXPECT_EQ(joining_type(0x200D), JoiningType::C);
  EXPECT_EQ(joining_type(0x064E), JoiningType::T);
  EXPECT_EQ(joining_type(0x200B), JoiningType::T);  // Cf without an entry
  EXPECT_EQ(joining_type(U'a'), JoiningType::U);
  EXPECT_STREQ(joining_group_name(joining_group(0x0628)), "Beh");
  EXPECT_STREQ(joining_group_name(joining_group(0x06CC)), "Farsi_Yeh");
  EXPECT_STREQ(joining_group_name(joining_group(U'a')), "No_Joining_Group");
  // Group 0 means no group and can be tested as a number. A number without a group, such as 255,
  // gives an empty string and not a null pointer.
  EXPECT_EQ(joining_group(U'a'), 0);
  EXPECT_STREQ(joining_group_name(255), "");
}

TEST(UcdTest, ArabicPresentationForms) {
  ArabicForms beh = arabic_forms(0x0628);
  EXPECT_EQ(beh.isolated, 0xFE8Fu);
  EXPECT_EQ(beh.final, 0xFE90u);
  EXPECT_EQ(beh.initial, 0xFE91u);
  EXPECT_EQ(beh.medial, 0xFE92u);
  ArabicForms alef = arabic_forms(0x0627);
  EXPECT_EQ(alef.isolated, 0xFE8Du);
  EXPECT_EQ(alef.final, 0xFE8Eu);
  // Alef joins only to the letter before it, so it has no initial form. Zero marks a missing form,
  // here as for characters without forms.
  EXPECT_EQ(alef.initial, 0u);
  ArabicForms peh = arabic_forms(0x067E);
  EXPECT_EQ(peh.medial, 0xFB59u);
  EXPECT_EQ(arabic_forms(U'a').isolated, 0u);
  EXPECT_EQ(arabic_forms(0x06B5).isolated, 0u);  // Kurdish lam with small v: no forms
  // The argument is the alef that follows the lam, not the lam itself. A letter that makes no
  // ligature, such as beh below, gives zero.
  ArabicForms lam_alef = lam_alef_forms(0x0627);
  EXPECT_EQ(lam_alef.isolated, 0xFEFBu);
  EXPECT_EQ(lam_alef.final, 0xFEFCu);
  EXPECT_EQ(lam_alef_forms(0x0622).isolated, 0xFEF5u);
  EXPECT_EQ(lam_alef_forms(0x0628).isolated, 0u);
}

}  // namespace
}  // namespace mirvane::ucd
