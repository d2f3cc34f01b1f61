#include "text/arabic_shaper_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "settings/test_files.h"

namespace mirvane {
namespace {

const std::string kValid =
    "[shaping]\n"
    "harakat = keep\n"
    "lam_alef_ligatures = off\n"
    "tatweel = drop\n"
    "zero_width_joiners = drop\n"
    "compose_hamza = on\n"
    "letters = arabic kurdish\n";

// The binary search needs letters in ascending order, which the tests check separately with
// is_sorted.
bool has_letter(const ShapingProfile& p, char32_t c) {
  return std::binary_search(p.letters.begin(), p.letters.end(), c);
}

// Ranges cost their number, not their width: a line of a thousand ranges over all of Unicode
// gives each code point once.
TEST(ShapingProfileTest, OverlappingRangesAreMergedBeforeTheyAreExpanded) {
  // Cuts the letters line off the valid profile and starts a new one, since a key given twice is
  // refused.
  std::string text = kValid.substr(0, kValid.find("letters")) + "letters = U+0628";
  // Expanding before merging would produce over a billion entries, 1000 times 1,114,112, and use
  // up time and memory.
  for (int i = 0; i < 1000; ++i) text += " U+0000-U+10FFFF U+0600-U+0700";
  text += "\n";
  const ShapingProfile p = parse_shaping_profile(text, "p.ini");
  // The full range includes the surrogates U+D800 to U+DFFF, although U+D800 listed by itself is
  // refused as a bad code point.
  EXPECT_EQ(p.letters.size(), 0x110000u);
  EXPECT_EQ(p.letters.front(), 0u);
  EXPECT_EQ(p.letters.back(), 0x10FFFFu);
  EXPECT_TRUE(std::is_sorted(p.letters.begin(), p.letters.end()));
}

TEST(ShapingProfileTest, FileLargerThanOneMebibyteIsRefusedAsSuch) {
  testing::TempDir dir;
  // The first padding makes the file exactly kMaxProfileBytes long, which is still accepted, and
  // the second makes it one byte longer. The padding is newlines, so the content stays valid and
  // only the size can be the cause of an error.
  for (const std::size_t padding : {kMaxProfileBytes - kValid.size(), kMaxProfileBytes - kValid.size() + 1}) {
    testing::write_bytes(dir / "p.ini", kValid + std::string(padding, '\n'));
    if (kValid.size() + padding <= kMaxProfileBytes) {
      EXPECT_NO_THROW(load_shaping_profile(dir / "p.ini"));
    } else {
      try {
        load_shaping_profile(dir / "p.ini");
        ADD_FAILURE() << "no error";
      } catch (const ShapingProfileError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 1 MiB"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(ShapingProfileTest, ReadsEveryOption) {
  // A byte order mark, CR LF line ends, comments, upper case and stand-ins.
  std::string text = "\xEF\xBB\xBF; comment\r\n# another\r\n" + kValid +
                     "\r\n[Stand-Ins]\r\nU+06D5.final = U+FEEA\r\nU+06b5.Medial = u+fee0\r\n";
  ShapingProfile p = parse_shaping_profile(text, "p.ini");
  EXPECT_TRUE(p.keep_harakat);
  EXPECT_FALSE(p.lam_alef_ligatures);
  EXPECT_FALSE(p.keep_tatweel);
  EXPECT_FALSE(p.keep_zero_width_joiners);
  EXPECT_TRUE(p.compose_hamza);
  EXPECT_TRUE(has_letter(p, 0x0628));
  EXPECT_TRUE(has_letter(p, 0x06B5));
  EXPECT_FALSE(has_letter(p, 0x067C));  // pashto only
  EXPECT_TRUE(std::is_sorted(p.letters.begin(), p.letters.end()));
  // adjacent_find reaching the end means that no letter is listed twice, though the list is joined
  // from two groups.
  EXPECT_EQ(std::adjacent_find(p.letters.begin(), p.letters.end()), p.letters.end());
  ASSERT_EQ(p.stand_ins.size(), 2u);
  EXPECT_EQ(p.stand_ins[0].letter, U'\u06D5');
  EXPECT_EQ(p.stand_ins[0].form, ShapedForm::Final);
  EXPECT_EQ(p.stand_ins[0].glyph, U'\uFEEA');
  EXPECT_EQ(p.stand_ins[1].form, ShapedForm::Medial);
}

TEST(ShapingProfileTest, RejectsABadLineNamingFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string stand_ins = kValid + "[stand-ins]\n";
  const Case cases[] = {
      {"harakat = keep\n", "bad.ini:1: 'harakat' outside a section"},
      {"[shaping]\nharakat = maybe\n", "bad.ini:2: 'harakat' must be keep or drop, not 'maybe'"},
      {"[shaping]\nlam_alef_ligatures = yes\n", "bad.ini:2: 'lam_alef_ligatures' must be on, adjacent or off"},
      {"[shaping]\n\nharakt = keep\n", "bad.ini:3: unknown key 'harakt'"},
      {"[shaping]\nharakat = keep\nharakat = drop\n", "bad.ini:3: key 'harakat' appears twice"},
      {"[shaping\n", "bad.ini:1: section header without ']'"},
      {"[options]\n", "bad.ini:1: unknown section [options]"},
      {"[shaping]\nletters\n", "bad.ini:2: expected 'key = value'"},
      {"[shaping]\n= keep\n", "bad.ini:2: missing key before '='"},
      {"[shaping]\nletters = arabic klingon\n", "bad.ini:2: unknown letter group 'klingon'"},
      {"[shaping]\nletters = U+D800\n", "bad.ini:2: bad code point or range 'U+D800'"},
      {"[shaping]\nletters = U+0700-U+0600\n", "bad.ini:2: bad code point or range"},
      {"[shaping]\nletters =\n", "bad.ini:2: 'letters' names no letters"},
      {kValid + "[shaping]\n", "bad.ini:8: section [shaping] appears twice"},
      {stand_ins + "U+06D5 = U+FEEA\n", "bad.ini:9: stand-in key must be U+XXXX.form"},
      {stand_ins + "U+06D5.middle = U+FEEA\n", "bad.ini:9: unknown form 'middle'"},
      {stand_ins + "U+06D5.final = heh\n", "bad.ini:9: stand-in glyph must be U+XXXX"},
      {stand_ins + "U+06C2.final = U+FBA7 U+0628\n", "bad.ini:9: stand-in mark must be a combining mark"},
      {stand_ins + "U+06C2.final = U+FBA7 U+0654 U+0654\n", "bad.ini:9: stand-in mark must be a combining mark"},
      {stand_ins + "U+06D5.final = U+FEEA\nU+06D5.final = U+FEEA\n", "bad.ini:10: stand-in 'U+06D5.final' appears twice"},
      {stand_ins + "\nU+067C.final = U+FEEA\n", "bad.ini:10: stand-in for a letter that 'letters' does not list"},
      {"", "bad.ini: missing section [shaping]"},
      {"[shaping]\nharakat = keep\n", "bad.ini: missing key 'lam_alef_ligatures' in [shaping]"},
      {"[shaping]\ntatweel = \xD8\xA8\x01\n", "bad.ini:2: 'tatweel' must be keep or drop, not '\?\?\?'"},
      {"[shaping]\ntatweel = " + std::string(300, 'x') + "\n", "bad.ini:2: 'tatweel' must be keep or drop, not 'xxx"},
  };
  for (const Case& c : cases) {
    try {
      parse_shaping_profile(c.text, "bad.ini");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ShapingProfileError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.text;
      EXPECT_LT(std::string(e.what()).size(), 250u) << "messages stay short";
    }
  }
}

TEST(ShapingProfileTest, LoadingNamesTheFileThatIsMissingOrBad) {
  testing::TempDir dir;
  auto missing = dir / "none.ini";
  try {
    load_shaping_profile(missing);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const ShapingProfileError& e) {
    // The message must hold the path as it was given, so that a user can tell which file to look
    // at.
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  try {
    load_shaping_profile(dir.path());  // a folder, not a file
    ADD_FAILURE() << "loaded a folder";
  } catch (const ShapingProfileError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos) << e.what();
  }
  auto bad = dir / "bad.ini";
  // Still inside [shaping], so the eighth line repeats a key that the profile already has.
  testing::write_bytes(bad, kValid + "tatweel = keep\n");
  try {
    load_shaping_profile(bad);
    ADD_FAILURE() << "loaded a bad file";
  } catch (const ShapingProfileError& e) {
    // Compared whole: the loader must put the full path where parse_shaping_profile puts the name
    // it is given.
    EXPECT_EQ(std::string(e.what()), bad.string() + ":8: key 'tatweel' appears twice");
  }
  auto good = dir / "good.ini";
  testing::write_bytes(good, kValid);
  EXPECT_TRUE(load_shaping_profile(good).compose_hamza);
}

}  // namespace
}  // namespace mirvane
