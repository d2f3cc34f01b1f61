// The eight installed profiles, each checked against its role.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/arabic_shaper.h"
#include "text/shaper_test_util.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

using testing::code_points;

struct Role {
  const char* dir;
  const char* file;
  bool clipboard;
  bool tashkeel;
  bool kurdish;
};

const Role kRoles[] = {
    {"aconfig", "copy-paste-config.ini", true, false, false},
    {"aconfig", "tashkeel-copy-paste.ini", true, true, false},
    {"aconfig", "default-config.ini", false, false, false},
    {"aconfig", "tashkeel-continues-writing.ini", false, true, false},
    {"kconfig", "copy-paste-config.ini", true, false, true},
    {"kconfig", "tashkeel-copy-paste.ini", true, true, true},
    {"kconfig", "default-config.ini", false, false, true},
    {"kconfig", "tashkeel-continues-writing.ini", false, true, true},
};

std::filesystem::path profile(const Role& r) {
  return std::filesystem::path(MIRVANE_SOURCE_DIR) / "data" / r.dir / r.file;
}

std::string name(const Role& r) { return std::string(r.dir) + "/" + r.file; }

// The Arabic-script letters the keyboards of the right-to-left layouts type: Arabic, Farsi,
// Persian (Afghanistan) with the Pashto letters, Urdu and Urdu - India, Central Kurdish and
// Kurdish (Perso-Arabic).
std::u32string keyboard_letters() {
  std::u32string letters;
  for (char32_t c = 0x0621; c <= 0x063A; ++c) letters += c;
  for (char32_t c = 0x0641; c <= 0x064A; ++c) letters += c;
  letters += U"\u067E\u0686\u0698\u06A9\u06AF\u06CC\u06C0";                    // Farsi
  letters += U"\u0679\u0688\u0691\u06BA\u06BE\u06C1\u06C2\u06C3\u06D2\u06D3";  // Urdu
  letters += U"\u067C\u0681\u0685\u0689\u0693\u0696\u069A\u06AB\u06BC\u06CD\u06D0";  // Pashto
  letters += U"\u0695\u06A4\u06B5\u06C6\u06CE\u06D5";                          // Kurdish
  return letters;
}

TEST(ShapingProfilesTest, EachLoadsAndShapesEveryKeyboardLetter) {
  for (const Role& r : kRoles) {
    SCOPED_TRACE(name(r));
    ProfileShaper shaper(profile(r));
    for (char32_t c : keyboard_letters()) {
      ucd::ArabicForms f = ucd::arabic_forms(c);
      std::u32string in(1, c);
      // Hamza never joins and stays itself, as does a letter without any form.
      bool joins = ucd::joining_type(c) != ucd::JoiningType::U && (f.final || f.initial);
      std::u32string want(1, joins && f.isolated ? f.isolated : c);
      EXPECT_EQ(code_points(shaper.reshape(in)), code_points(want)) << code_points(in);
      // Between two tatweels (which join both ways) a dual-joining letter takes its medial form.
      if (f.medial) {
        std::u32string joined = U"\u0640";
        joined += c;
        joined += U"\u0640";
        EXPECT_EQ(shaper.reshape(joined)[1], f.medial) << code_points(in);
      }
    }
    EXPECT_EQ(code_points(shaper.reshape(U"\u0628\u0644\u0627")), code_points(U"\uFE91\uFEFC"));
    EXPECT_EQ(shaper.reshape(U""), U"");
  }
}

TEST(ShapingProfilesTest, TashkeelProfilesKeepHarakatAndTheOthersDropThem) {
  const std::u32string word = U"\u0643\u064E\u062A\u064E\u0628\u064E";  // kataba
  for (const Role& r : kRoles) {
    ProfileShaper shaper(profile(r));
    std::u32string want = r.tashkeel ? U"\uFEDB\u064E\uFE98\u064E\uFE90\u064E" : U"\uFEDB\uFE98\uFE90";
    EXPECT_EQ(code_points(shaper.reshape(word)), code_points(want)) << name(r);
  }
}

TEST(ShapingProfilesTest, ContinuousTypingProfilesGiveOneCharacterPerCharacter) {
  // The typing engine re-types the end of the shaped word, so each prefix of a word shapes to
  // one character per typed character: no hamza composition, joiners kept, only a lam-alef pair
  // gives fewer.
  const std::u32string words[] = {
      U"\u0633\u0644\u0627\u0645",                // salam, with lam-alef
      U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",  // ZWNJ inside
      U"\u0628\u064A\u0654\u062A",                // yeh + combining hamza
      U"\u0633\u06B5\u0627\u0648\u06D5",          // Kurdish, letters without forms
      U"\u0628\u0640\u0640\u0628\u200D",
  };
  for (const Role& r : kRoles) {
    if (r.clipboard) continue;
    ProfileShaper shaper(profile(r));
    for (const std::u32string& word : words) {
      for (std::size_t n = 1; n <= word.size(); ++n) {
        std::u32string prefix = word.substr(0, n);
        std::size_t ligatures = 0;
        for (std::size_t i = 1; i < n; ++i) ligatures += prefix[i - 1] == 0x0644 && prefix[i] == 0x0627;
        EXPECT_EQ(shaper.reshape(prefix).size(), n - ligatures) << name(r) << " " << code_points(prefix);
      }
    }
  }
}

TEST(ShapingProfilesTest, TypingProfilesWithoutTashkeelChangeOnlyTheEndOfTheWord) {
  // Without tashkeel the engine deletes the raw key and the previous glyph and types the last two
  // shaped characters (or the ligature after a lam), or only deletes the raw key when the shaped
  // word did not change. So each typed character must leave the shaped word as it was, or keep
  // all but its last glyph and add one, or turn the lam's glyph into the ligature. (A letter typed
  // after a kept mark, such as hamza above inside a word, leaves the letter before the mark in
  // its old form: the engine re-types only the mark.)
  const std::u32string words[] = {
      U"\u0628\u062A\u064E\u0628",              // a haraka mid-word
      U"\u0628\u0644\u064E\u0627\u0628",        // lam, haraka, alef
      U"\u0633\u0644\u0627\u0645 \u0644\u0623",  // ligatures, a space
      U"\u0628\u062A\u0651\u0652 \u062E\u0627\u0646\u0647\u0654",  // two harakat; hamza above, kept
      U"\u0628\u0640\u0628\u200D\u0628\u200C\u0628",
      U"\u0633\u06B5\u0627\u0648\u06D5\u0645",  // Kurdish
  };
  for (const Role& r : kRoles) {
    if (r.clipboard || r.tashkeel) continue;
    ProfileShaper shaper(profile(r));
    for (const std::u32string& word : words) {
      for (std::size_t n = 2; n <= word.size(); ++n) {
        std::u32string before = shaper.reshape(word.substr(0, n - 1));
        std::u32string after = shaper.reshape(word.substr(0, n));
        SCOPED_TRACE(name(r) + " " + code_points(word.substr(0, n)));
        if (after == before || before.empty()) continue;
        bool lam_alef = word[n - 2] == 0x0644 && ucd::lam_alef_forms(word[n - 1]).isolated != 0;
        if (lam_alef) {
          EXPECT_EQ(code_points(after.substr(0, after.size() - 1)), code_points(before.substr(0, before.size() - 1)));
          EXPECT_EQ(after.size(), before.size());
        } else {
          ASSERT_EQ(after.size(), before.size() + 1);
          EXPECT_EQ(code_points(after.substr(0, after.size() - 2)), code_points(before.substr(0, before.size() - 1)));
        }
      }
    }
  }
}

TEST(ShapingProfilesTest, ClipboardProfilesDropJoinersAndComposeHamza) {
  for (const Role& r : kRoles) {
    if (!r.clipboard) continue;
    ProfileShaper shaper(profile(r));
    EXPECT_EQ(code_points(shaper.reshape(U"\u0645\u06CC\u200C\u0634\u0648\u062F \u0628\u200D")),
              code_points(U"\uFEE3\uFBFD\uFEB7\uFEEE\uFEA9 \uFE91"))
        << name(r);
    EXPECT_EQ(code_points(shaper.reshape(U"\u0628\u0627\u0654")), code_points(U"\uFE91\uFE84")) << name(r);
  }
}

TEST(ShapingProfilesTest, KurdishProfilesJoinAeAndRehWithSmallVAndArabicOnesLeaveThemAlone) {
  // "ئەم": hamza-yeh, AE, meem.
  const std::u32string word = U"\u0626\u06D5\u0645";
  for (const Role& r : kRoles) {
    ProfileShaper shaper(profile(r));
    std::u32string want = r.kurdish ? U"\uFE8B\uFEEA\uFEE1" : U"\uFE89\u06D5\uFEE1";
    EXPECT_EQ(code_points(shaper.reshape(word)), code_points(want)) << name(r);
    // Reh with small v below: in the Kurdish profiles its own isolated shape serves as its final.
    std::u32string reh = r.kurdish ? U"\uFE91\u0695" : U"\uFE8F\u0695";
    EXPECT_EQ(code_points(shaper.reshape(U"\u0628\u0695")), code_points(reh)) << name(r);
    // Letters without any form are themselves in every profile and break joining.
    EXPECT_EQ(code_points(shaper.reshape(U"\u0633\u06B5\u0627\u0648")), code_points(U"\uFEB1\u06B5\uFE8D\uFEED"))
        << name(r);
  }
}

// Random texts of Arabic letters, marks, joiners and arbitrary values (surrogates and values past
// U+10FFFF too): whatever the profile, the result is no longer than the text, and every
// character outside the Arabic blocks comes out unchanged and in order.
TEST(ShapingProfilesTest, KeepEveryOtherCharacterInOrderOnRandomText) {
  auto foreign = [](char32_t c) {
    return !(c >= 0x0600 && c <= 0x08FF) && !(c >= 0xFB50 && c <= 0xFDFF) && !(c >= 0xFE70 && c <= 0xFEFF) &&
           c != 0x200C && c != 0x200D;
  };
  auto only_foreign = [&](std::u32string_view text) {
    std::u32string out;
    for (char32_t c : text)
      if (foreign(c)) out.push_back(c);
    return out;
  };
  std::mt19937 rng(7);
  std::vector<std::u32string> texts;
  for (int t = 0; t < 300; ++t) {
    std::u32string s;
    int len = static_cast<int>(rng() % 30);
    for (int i = 0; i < len; ++i) {
      switch (rng() % 4) {
        case 0: s += static_cast<char32_t>(0x0600 + rng() % 0x300); break;
        case 1: s += static_cast<char32_t>(0x0621 + rng() % 0x2A); break;
        case 2: s += U"\u200C\u200D\u0640\u0654\u064E\r\n\t "[rng() % 10]; break;
        default: s += static_cast<char32_t>(rng() % 0x110010); break;
      }
    }
    texts.push_back(s);
  }
  for (const Role& r : kRoles) {
    ProfileShaper shaper(profile(r));
    for (const std::u32string& text : texts) {
      std::u32string out = shaper.reshape(text);
      // One character out for each in, but for heh goal with hamza above, whose stand-in in the
      // clipboard profiles is heh goal's form and the hamza.
      const auto marked = static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\u06C2'));
      EXPECT_LE(out.size(), text.size() + (r.clipboard ? marked : 0)) << name(r) << " " << code_points(text);
      EXPECT_EQ(code_points(only_foreign(out)), code_points(only_foreign(text))) << name(r);
    }
  }
}

}  // namespace
}  // namespace mirvane
