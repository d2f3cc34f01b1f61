// Our shaper with the default copy/paste profile against FriBidi's and ICU's Arabic shaping.
//
// Documented differences (each has a case in DiffersOnlyAsDocumented):
// 1. A letter without a presentation form for some position (U+06B5, U+06CE, U+0695, U+06D5,
//    most Pashto and Sindhi letters, U+06BA initial and medial): we write it as itself and let it
//    join only on the sides it has forms for, so its neighbours do not connect toward it.
//    FriBidi joins its neighbours to it by Joining_Type; ICU does so for U+0622..U+06D3 only.
// 2. ICU leaves alef wasla (U+0671) and the letters U+067F, U+0680, U+0683, U+0684, U+0687,
//    U+06A4, U+06A6, U+06AD, U+06B1, U+06B3 unshaped, and gives alef maksura (U+0649) no initial
//    or medial form; we and FriBidi use Unicode's forms for them (alef maksura is dual-joining).
// 3. ICU breaks joining at marks of other scripts and at format characters (U+0301, RLM); we and
//    FriBidi treat them as transparent, as Joining_Type T says.
// 4. The profile drops harakat, which ICU would shape to U+FE70..U+FE7F, and drops ZWJ and ZWNJ,
//    which both peers keep: the peers shape the text without harakat, and their joiners are
//    removed from their result before comparing.
// 5. The profile composes a letter with a following combining hamza or maddah (U+0627 U+0654 as
//    U+FE83...); the peers shape the two separately.
// 6. FriBidi forms no lam-alef ligature across a mark; with harakat dropped this does not arise.
// 7. Heh goal with hamza above (U+06C2), which has no presentation forms, joins as FriBidi joins
//    it (dual-joining, as Unicode has it), written as heh goal's form followed by the combining
//    hamza above (its canonical decomposition); the peers leave the letter itself, which a program
//    that does not shape draws unjoined. ICU joins it to the letter before only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reference/shaping_peers.h"
#include "text/arabic_shaper.h"
#include "text/shaper_test_util.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using testing::code_points;
using testing::fribidi_shape;
using testing::icu_shape;

const ProfileShaper& ours() {
  static const ProfileShaper shaper(std::filesystem::path(MIRVANE_SOURCE_DIR) / "data" / "aconfig" /
                                    "copy-paste-config.ini");
  return shaper;
}

bool is_haraka(char32_t c) { return (c >= 0x064B && c <= 0x0652) || c == 0x0670; }
bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

std::u32string without(std::u32string_view text, bool (*drop)(char32_t)) {
  std::u32string out;
  for (char32_t c : text)
    if (!drop(c)) out.push_back(c);
  return out;
}

// The peer's result for what the profile does: harakat taken out before, joiners after.
std::u32string peer(std::u32string (*shape)(std::u32string_view), std::u32string_view text) {
  return without(shape(without(text, is_haraka)), is_joiner);
}

// Random texts of Arabic words with mixed-in Latin, digits, punctuation, line ends, tatweel,
// joiners and harakat; lam and alef are frequent so that ligatures occur in every position.
std::vector<std::u32string> generate_texts(const std::u32string& letters, unsigned seed, int count) {
  const std::u32string others = U"  \u0020\n\r\tab1234\u0661\u06F5.,!\u060C\u061F()\u05D0\u05D1";
  const std::u32string extras = U"\u0640\u200C\u200D\u064E\u064F\u0650\u0651\u0652\u064B\u0670";
  std::mt19937 rng(seed);
  std::vector<std::u32string> texts;
  for (int t = 0; t < count; ++t) {
    std::u32string s;
    int len = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) {
      unsigned r = rng() % 100;
      if (r < 55) s += letters[rng() % letters.size()];
      else if (r < 63) s += U"\u0644\u0627\u0622\u0623\u0625"[rng() % 5];
      else if (r < 70) s += std::u32string(U"\u0644") + U"\u0627\u0622\u0623\u0625"[rng() % 4];
      else if (r < 88) s += others[rng() % others.size()];
      else s += extras[rng() % extras.size()];
    }
    texts.push_back(s);
  }
  return texts;
}

// Letters of Arabic, Persian, Urdu, Pashto and Kurdish that have all the forms they need.
std::u32string common_letters() {
  std::u32string s;
  for (char32_t c = 0x0621; c <= 0x063A; ++c) s += c;
  for (char32_t c = 0x0641; c <= 0x064A; ++c) s += c;
  s += U"\u067E\u0686\u0698\u06A9\u06AF\u06CC\u06C0\u0679\u0688\u0691\u06BE\u06C1\u06D2\u06D3\u06C6\u06D0";
  return s;
}

void expect_same_as_peer(const char* name, std::u32string (*shape)(std::u32string_view),
                         const std::vector<std::u32string>& texts) {
  int failures = 0;
  int isolated_ligatures = 0, final_ligatures = 0;
  for (const std::u32string& text : texts) {
    std::u32string want = peer(shape, text);
    std::u32string got = ours().reshape(text);
    for (char32_t c : want) {
      isolated_ligatures += c >= 0xFEF5 && c <= 0xFEFC && c % 2 == 1;
      final_ligatures += c >= 0xFEF5 && c <= 0xFEFC && c % 2 == 0;
    }
    if (got == want) continue;
    ADD_FAILURE() << name << "\n input: " << code_points(text) << "\n " << name << ": " << code_points(want)
                  << "\n ours: " << code_points(got);
    if (++failures == 10) break;
  }
  // The corpus reaches the ligatures in both positions.
  EXPECT_GT(isolated_ligatures, 500);
  EXPECT_GT(final_ligatures, 500);
}

TEST(ShapingReferenceTest, GeneratedTextsShapeAsFriBidiDoes) {
  // Alef maksura and veh too: FriBidi shapes them as we do.
  expect_same_as_peer("fribidi", fribidi_shape, generate_texts(common_letters() + U"\u0649\u06A4", 1, 3000));
}

TEST(ShapingReferenceTest, GeneratedTextsShapeAsIcuDoes) {
  std::u32string letters;
  for (char32_t c : common_letters())
    if (c != 0x0649) letters += c;
  expect_same_as_peer("icu", icu_shape, generate_texts(letters, 2, 3000));
}

TEST(ShapingReferenceTest, DiffersOnlyAsDocumented) {
  struct Case {
    const char* what;
    std::u32string in, ours, fribidi, icu;
  };
  const Case cases[] = {
      {"1: no forms", U"\u0628\u06B5\u0628", U"\uFE8F\u06B5\uFE8F", U"\uFE91\u06B5\uFE90", U"\uFE91\u06B5\uFE90"},
      {"1: AE, ICU breaks too", U"\u0628\u06D5", U"\uFE8F\u06D5", U"\uFE91\u06D5", U"\uFE8F\u06D5"},
      {"1: noon ghunna", U"\u0628\u06BA\u0628", U"\uFE91\uFB9F\uFE8F", U"\uFE91\u06BA\uFE90", U"\uFE91\uFB9F\uFE8F"},
      {"2: alef wasla", U"\u0628\u0671", U"\uFE91\uFB51", U"\uFE91\uFB51", U"\uFE91\u0671"},
      {"2: veh", U"\u06A4\u06A4", U"\uFB6C\uFB6B", U"\uFB6C\uFB6B", U"\u06A4\u06A4"},
      {"2: alef maksura medial", U"\u0628\u0649\u0628", U"\uFE91\uFBE9\uFE90", U"\uFE91\uFBE9\uFE90",
       U"\uFE91\uFEF0\uFE8F"},
      {"3: latin mark", U"\u0628\u0301\u0628", U"\uFE91\u0301\uFE90", U"\uFE91\u0301\uFE90", U"\uFE8F\u0301\uFE8F"},
      {"3: rlm", U"\u0628\u200F\u0628", U"\uFE91\u200F\uFE90", U"\uFE91\u200F\uFE90", U"\uFE8F\u200F\uFE8F"},
      {"4: harakat", U"\u0628\u064E\u0628", U"\uFE91\uFE90", U"\uFE91\u064E\uFE90", U"\uFE91\uFE77\uFE90"},
      {"4: joiners", U"\u0628\u200D \u0628\u200C\u0628", U"\uFE91 \uFE8F\uFE8F", U"\uFE91\u200D \uFE8F\u200C\uFE8F",
       U"\uFE91\u200D \uFE8F\u200C\uFE8F"},
      {"5: hamza composition", U"\u0628\u0627\u0654", U"\uFE91\uFE84", U"\uFE91\uFE8E\u0654", U"\uFE91\uFE8E\u0654"},
      {"6: lam-alef across a mark", U"\u0644\u064E\u0627", U"\uFEFB", U"\uFEDF\u064E\uFE8E", U"\uFEFB\uFE76"},
      {"7: heh goal with hamza above", U"\u0628\u06C2\u0628", U"\uFE91\uFBA9\u0654\uFE90", U"\uFE91\u06C2\uFE90",
       U"\uFE91\u06C2\uFE8F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_points(ours().reshape(c.in)), code_points(c.ours)) << c.what;
    EXPECT_EQ(code_points(fribidi_shape(c.in)), code_points(c.fribidi)) << c.what;
    EXPECT_EQ(code_points(icu_shape(c.in)), code_points(c.icu)) << c.what;
  }
}

// Heh goal with hamza above in every position, and in Urdu words: joined as FriBidi joins it, once
// its stand-in is read back as the letter.
TEST(ShapingReferenceTest, HehGoalWithHamzaJoinsAsFriBidiJoinsIt) {
  const auto folded = [](std::u32string s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] >= 0xFBA7 && s[i] <= 0xFBA9 && s[i + 1] == 0x0654) s.replace(i, 2, U"\u06C2");
    }
    return s;
  };
  const std::u32string texts[] = {
      U"\u06C2", U"\u0628\u06C2", U"\u06C2\u0628", U"\u0628\u06C2\u0628", U"\u0627\u06C2\u0628",
      // "nagma-e dil", "shoba-e taleem", "jalwa-e haq" (izafat written with the letter).
      U"\u0646\u063A\u0645\u06C2 \u062F\u0644", U"\u0634\u0639\u0628\u06C2 \u062A\u0639\u0644\u06CC\u0645",
      U"\u062C\u0644\u0648\u06C2 \u062D\u0642"};
  for (const std::u32string& text : texts) {
    const std::u32string got = ours().reshape(text);
    EXPECT_EQ(code_points(folded(got)), code_points(fribidi_shape(text))) << code_points(text);
  }
}

// Real Sorani lines through the Kurdish and the Arabic clipboard profiles, against ICU. ICU joins
// the neighbours of a letter without forms toward it (but not toward AE, difference 1). Word by
// word: a word without U+06B5, U+06CE, AE or a letter ICU leaves unshaped (difference 2) is
// shaped as ICU shapes it; in the Kurdish profile that includes the words holding reh with small
// v below, whose final form is its own isolated one. The lines shaped as ICU shapes them are
// printed.
TEST(ShapingReferenceTest, RealKurdishWordsJoinAsIcuJoinsThem) {
  std::vector<std::u32string> lines;
  std::ifstream in(MIRVANE_SOURCE_DIR "/tests/reference/kurdish_sentences.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(utf8_to_u32(line));
  }
  ASSERT_GT(lines.size(), 800u);
  const std::u32string icu_unshaped = U"\u0649\u0671\u067F\u0680\u0683\u0684\u0687\u06A4\u06A6\u06AD\u06B1\u06B3";
  struct Profile {
    const char* folder;
    std::u32string unjoined;  // letters whose neighbours the profile does not join toward them
  };
  const Profile profiles[] = {{"aconfig", U"\u06B5\u06CE\u06D5\u0695"}, {"kconfig", U"\u06B5\u06CE\u06D5"}};
  for (const Profile& p : profiles) {
    const ProfileShaper shaper(std::filesystem::path(MIRVANE_SOURCE_DIR) / "data" / p.folder / "copy-paste-config.ini");
    int same_lines = 0, words = 0, words_with_reh = 0, failures = 0;
    for (const std::u32string& line : lines) {
      same_lines += shaper.reshape(line) == peer(icu_shape, line);
      for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t end = std::min(line.find(U' ', pos), line.size());
        const std::u32string word = line.substr(pos, end - pos);
        pos = end + 1;
        if (word.find_first_of(p.unjoined + icu_unshaped) != std::u32string::npos) continue;
        ++words;
        words_with_reh += word.find(U'\u0695') != std::u32string::npos;
        if (shaper.reshape(word) != peer(icu_shape, word) && ++failures <= 5) {
          ADD_FAILURE() << p.folder << ": " << u32_to_utf8(word) << "\n  icu  " << code_points(peer(icu_shape, word))
                        << "\n  ours " << code_points(shaper.reshape(word));
        }
      }
    }
    EXPECT_GT(words, 500) << p.folder;
    if (std::string_view(p.folder) == "kconfig") {
      EXPECT_GT(words_with_reh, 40);
    }
    std::printf("%s: %d of %zu lines shaped as ICU shapes them\n", p.folder, same_lines, lines.size());
  }
}

// Every joining letter of the Arabic blocks in every position: where we differ from a peer, the
// letter is one of the documented kinds.
TEST(ShapingReferenceTest, LettersDifferOnlyWhereDocumented) {
  const std::set<char32_t> icu_unshaped = {0x0649, 0x0671, 0x067F, 0x0680, 0x0683, 0x0684,
                                           0x0687, 0x06A4, 0x06A6, 0x06AD, 0x06B1, 0x06B3};
  for (char32_t c = 0x0620; c <= 0x08FF; ++c) {
    if (c >= 0x0700 && c < 0x0750) continue;  // Syriac, Thaana, N'Ko, ...: not Arabic
    if (c >= 0x0780 && c < 0x0870) continue;
    ucd::JoiningType t = ucd::joining_type(c);
    if (t != ucd::JoiningType::D && t != ucd::JoiningType::R) continue;
    ucd::ArabicForms f = ucd::arabic_forms(c);
    bool lacks_forms = !f.final || (t == ucd::JoiningType::D && (!f.initial || !f.medial));
    std::u32string letter(1, c);
    const std::u32string contexts[] = {letter, U"\u0628" + letter, letter + U"\u0628",
                                       U"\u0628" + letter + U"\u0628"};
    for (const std::u32string& s : contexts) {
      std::u32string got = ours().reshape(s);
      if (lacks_forms) continue;
      EXPECT_EQ(code_points(got), code_points(fribidi_shape(s))) << "fribidi";
      if (!icu_unshaped.count(c)) {
        EXPECT_EQ(code_points(got), code_points(icu_shape(s))) << "icu";
      }
    }
  }
}

}  // namespace
}  // namespace mirvane
