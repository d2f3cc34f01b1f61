#include "text/arabic_shaper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "text/shaper_test_util.h"

namespace mirvane {
namespace {

using testing::code_points;

// A profile that keeps everything, with the given lines replacing its defaults.
ProfileShaper make_shaper(std::map<std::string, std::string> overrides = {}, std::string extra = "") {
  // The parser wants every key of [shaping], so all are given here and an override replaces a
  // value without repeating a key. The extra text goes after the last key, which lets it open a
  // section of its own.
  std::map<std::string, std::string> keys = {
      {"harakat", "keep"},      {"lam_alef_ligatures", "on"}, {"tatweel", "keep"},
      {"zero_width_joiners", "keep"}, {"compose_hamza", "off"},
      {"letters", "arabic persian urdu pashto kurdish other"}};
  for (auto& [k, v] : overrides) keys[k] = v;
  std::string text = "[shaping]\n";
  for (auto& [k, v] : keys) text += k + " = " + v + "\n";
  return ProfileShaper(parse_shaping_profile(text + extra, "test.ini"));
}

// One row of a table: a label printed on failure, the input, and the expected output, both in
// logical order.
struct Case {
  const char* what;
  std::u32string in;
  std::u32string out;
};

void expect_cases(const ProfileShaper& shaper, const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(code_points(shaper.reshape(c.in)), code_points(c.out)) << c.what;
}

TEST(ArabicShaperTest, ChoosesFormsFromJoiningNeighbours) {
  // A letter takes its form from the nearest neighbour on each side that is not a mark. In beh
  // alef beh alef each alef is final (FE8E) and joins nothing after it, so the second beh is
  // initial again (FE91). A tatweel or a zero width joiner counts as a joining neighbour, so one
  // beh followed by a joiner is already initial.
  expect_cases(make_shaper(), {
      {"lone beh", U"\u0628", U"\uFE8F"},
      {"two behs", U"\u0628\u0628", U"\uFE91\uFE90"},
      {"three behs", U"\u0628\u0628\u0628", U"\uFE91\uFE92\uFE90"},
      {"alef joins only its predecessor", U"\u0628\u0627\u0628\u0627", U"\uFE91\uFE8E\uFE91\uFE8E"},
      {"word start after alef", U"\u0627\u0628", U"\uFE8D\uFE8F"},
      {"hamza joins nothing", U"\u0628\u0621\u0628", U"\uFE8F\u0621\uFE8F"},
      {"marks are skipped", U"\u0628\u064E\u0651\u0628\u0650", U"\uFE91\u064E\u0651\uFE90\u0650"},
      {"mark at the start", U"\u064E\u0628", U"\u064E\uFE8F"},
      {"space breaks", U"\u0628 \u0628", U"\uFE8F \uFE8F"},
      {"latin breaks", U"\u0628x\u0628", U"\uFE8Fx\uFE8F"},
      {"digit breaks", U"\u0628\u0661\u0628", U"\uFE8F\u0661\uFE8F"},
      {"tatweel joins both ways", U"\u0628\u0640\u0628", U"\uFE91\u0640\uFE90"},
      {"tatweel alone", U"\u0640", U"\u0640"},
      {"zwj joins", U"\u0628\u200D", U"\uFE91\u200D"},
      {"zwj before", U"\u200D\u0628", U"\u200D\uFE90"},
      {"zwnj breaks", U"\u0628\u200C\u0628", U"\uFE8F\u200C\uFE8F"},
      {"persian", U"\u067E\u0686\u06AF\u06CC", U"\uFB58\uFB7D\uFB95\uFBFD"},
      {"urdu", U"\u0679\u06BE\u06D2", U"\uFB68\uFBAD\uFBAF"},
      {"farsi yeh initial", U"\u06CC\u0628", U"\uFBFE\uFE90"},
      {"already presentation forms", U"\uFE91\uFE90", U"\uFE91\uFE90"},
  });
}

TEST(ArabicShaperTest, FormsLamAlefLigatures) {
  // Lam and alef become one character, FEFB when nothing joins from before and FEFC when something
  // does. Marks that stood between them are written after the ligature, ahead of the alef's own. A
  // tatweel or joiner in between prevents the ligature but not the joining, which leaves an
  // initial lam (FEDF) and a final alef (FE8E).
  expect_cases(make_shaper(), {
      {"isolated", U"\u0644\u0627", U"\uFEFB"},
      {"final after a joining letter", U"\u0628\u0644\u0627", U"\uFE91\uFEFC"},
      {"after a non-joining letter", U"\u0627\u0644\u0627", U"\uFE8D\uFEFB"},
      {"madda", U"\u0644\u0622", U"\uFEF5"},
      {"hamza above", U"\u0644\u0623", U"\uFEF7"},
      {"hamza below", U"\u0628\u0644\u0625", U"\uFE91\uFEFA"},
      {"marks follow the ligature", U"\u0644\u064E\u0627\u064B", U"\uFEFB\u064E\u064B"},
      {"letter after the ligature starts anew", U"\u0644\u0627\u0628", U"\uFEFB\uFE8F"},
      {"alef wasla has no ligature", U"\u0644\u0671", U"\uFEDF\uFB51"},
      {"tatweel between", U"\u0644\u0640\u0627", U"\uFEDF\u0640\uFE8E"},
      {"zwj between", U"\u0644\u200D\u0627", U"\uFEDF\u200D\uFE8E"},
      {"lam lam alef", U"\u0644\u0644\u0627", U"\uFEDF\uFEFC"},
  });
  // With ligatures off the pair is shaped like any other two letters, so the lam after a beh is
  // medial (FEE0).
  expect_cases(make_shaper({{"lam_alef_ligatures", "off"}}), {
      {"off: separate letters", U"\u0644\u0627", U"\uFEDF\uFE8E"},
      {"off: medial lam", U"\u0628\u0644\u0627", U"\uFE91\uFEE0\uFE8E"},
  });
  // Adjacency is judged on the input: the fatha is dropped from the output, yet it still keeps lam
  // and alef apart. With the option "on", the same dropped mark does not prevent the ligature.
  expect_cases(make_shaper({{"lam_alef_ligatures", "adjacent"}, {"harakat", "drop"}}), {
      {"adjacent: neighbours", U"\u0628\u0644\u0627", U"\uFE91\uFEFC"},
      {"adjacent: not across a mark, even a dropped one", U"\u0644\u064E\u0627", U"\uFEDF\uFE8E"},
  });
}

TEST(ArabicShaperTest, DropsWhatTheProfileSaysAndKeepsTheJoining) {
  // Dropping harakat removes Arabic vowel and Quranic marks but keeps the combining hamza and
  // maddah, as well as marks of other scripts. A test for combining marks in general would remove
  // too much.
  expect_cases(make_shaper({{"harakat", "drop"}}), {
      {"harakat", U"\u0628\u064E\u0628\u0652\u0670", U"\uFE91\uFE90"},
      {"quranic marks and small high letters", U"\u0628\u06D6\u0610\u08F0", U"\uFE8F"},
      {"hamza and maddah stay", U"\u0627\u0654\u0627\u0653", U"\uFE8D\u0654\uFE8D\u0653"},
      {"latin and hebrew marks stay", U"e\u0301\u05D1\u05B8", U"e\u0301\u05D1\u05B8"},
      {"thaana fili stay", U"\u0780\u07A6", U"\u0780\u07A6"},
      {"ligature across a dropped mark", U"\u0644\u064E\u0627", U"\uFEFB"},
  });
  // Forms are chosen as if the dropped character were still there. Removing tatweels before
  // shaping would turn the beh of "trailing tatweel" into the isolated FE8F instead of FE91.
  expect_cases(make_shaper({{"tatweel", "drop"}}), {
      {"tatweel still joins", U"\u0628\u0640\u0628", U"\uFE91\uFE90"},
      {"trailing tatweel", U"\u0628\u0640", U"\uFE91"},
  });
  // The same holds for both zero width characters: the joiner leaves an initial beh, the
  // non-joiner two isolated ones. The right-to-left mark is neither dropped nor allowed to break
  // the joining.
  expect_cases(make_shaper({{"zero_width_joiners", "drop"}}), {
      {"zwj still joins", U"\u0628\u200D", U"\uFE91"},
      {"zwnj still breaks", U"\u0628\u200C\u0628", U"\uFE8F\uFE8F"},
      {"other format characters stay, transparent", U"\u0628\u200F\u0628", U"\uFE91\u200F\uFE90"},
  });
}

TEST(ArabicShaperTest, ComposesHamzaOnlyWhenAsked) {
  // The hamza must directly follow its letter; a fatha in between leaves both as they are.
  // Composition comes before the ligatures, so lam, alef and hamza become alef with hamza first
  // and then the single FEF7. A pair with no composed form to write, such as beh and hamza, stays
  // two characters.
  expect_cases(make_shaper({{"compose_hamza", "on"}}), {
      {"alef hamza above", U"\u0627\u0654", U"\uFE83"},
      {"alef hamza below", U"\u0628\u0627\u0655", U"\uFE91\uFE88"},
      {"alef madda", U"\u0627\u0653", U"\uFE81"},
      {"yeh hamza medial", U"\u0628\u064A\u0654\u0628", U"\uFE91\uFE8C\uFE90"},
      {"waw hamza", U"\u0648\u0654", U"\uFE85"},
      {"heh with yeh above from AE", U"\u0628\u06D5\u0654", U"\uFE91\uFBA5"},
      {"lam with composed alef", U"\u0644\u0627\u0654", U"\uFEF7"},
      {"no composition across another mark", U"\u0627\u064E\u0654", U"\uFE8D\u064E\u0654"},
      {"heh goal keeps its forms", U"\u0628\u06C1\u0654", U"\uFE91\uFBA7\u0654"},
      {"beh has no hamza form", U"\u0628\u0654", U"\uFE8F\u0654"},
  });
  // Without composition the hamza is an ordinary mark: the yeh is shaped as a plain medial yeh
  // (FEF4) and still joins the beh beyond it.
  expect_cases(make_shaper(), {
      {"off: one character out per character in", U"\u0627\u0654", U"\uFE8D\u0654"},
      {"off: yeh and hamza", U"\u0628\u064A\u0654\u0628", U"\uFE91\uFEF4\u0654\uFE90"},
  });
}

TEST(ArabicShaperTest, LettersWithoutPresentationFormsStayThemselvesAndBreakWhereTheyCannotJoin) {
  // A letter joins only where it has a form to show the connection. The beh before U+06B5 is
  // therefore isolated, not an initial form reaching towards a letter that cannot meet it. Noon
  // ghunna has a final form, so it joins backwards but leaves the next beh isolated.
  expect_cases(make_shaper(), {
      // No forms at all: written as itself, neighbours do not join it.
      {"lam with small v", U"\u0628\u06B5\u0628", U"\uFE8F\u06B5\uFE8F"},
      {"yeh with small v", U"\u0628\u06CE", U"\uFE8F\u06CE"},
      {"reh with small v below", U"\u0628\u0695\u0628", U"\uFE8F\u0695\uFE8F"},
      {"AE without a stand-in", U"\u0628\u06D5", U"\uFE8F\u06D5"},
      {"pashto hah with hamza", U"\u0681\u0627", U"\u0681\uFE8D"},
      // Isolated and final forms only: joins like a right-joining letter.
      {"noon ghunna final", U"\u0628\u06BA", U"\uFE91\uFB9F"},
      {"noon ghunna cannot join forward", U"\u0628\u06BA\u0628", U"\uFE91\uFB9F\uFE8F"},
      // Forms Unicode has for Kurdish letters are used.
      {"oe", U"\u0628\u06C6", U"\uFE91\uFBDA"},
      {"veh", U"\u06A4\u06A4", U"\uFB6C\uFB6B"},
  });
  ProfileShaper with_stand_in = make_shaper({}, "[stand-ins]\nU+06D5.final = U+FEEA\n");
  expect_cases(with_stand_in, {
      {"AE final from its stand-in", U"\u0628\u06D5", U"\uFE91\uFEEA"},
      {"AE isolated stays itself", U"\u0627\u06D5", U"\uFE8D\u06D5"},
      {"AE still breaks forward", U"\u0628\u06D5\u0628", U"\uFE91\uFEEA\uFE8F"},
  });
}

TEST(ArabicShaperTest, LeavesLettersOutsideItsTableUnshapedAndNonJoining) {
  // Peh joins on both sides in the default profile. Left out of the letters, it is copied as it is
  // and breaks the joining on both sides, so both behs are isolated.
  ProfileShaper arabic_only = make_shaper({{"letters", "arabic"}});
  expect_cases(arabic_only, {
      {"peh is not shaped", U"\u0628\u067E\u0628", U"\uFE8F\u067E\uFE8F"},
      {"arabic is", U"\u0628\u0628", U"\uFE91\uFE90"},
  });
  // Single code points and ranges can be mixed and separated by commas, and a range may hold just
  // one letter. Teh is not listed, so it passes through and the beh after it starts anew.
  ProfileShaper by_code_point = make_shaper({{"letters", "U+0628, U+0627-U+0627"}});
  expect_cases(by_code_point, {
      {"listed letters only", U"\u0628\u0627\u062A\u0628", U"\uFE91\uFE8E\u062A\uFE8F"},
  });
}

TEST(ArabicShaperTest, KeepsEveryUnshapedCharacterInPlace) {
  ProfileShaper shaper = make_shaper();
  EXPECT_EQ(shaper.reshape(U""), U"");
  std::u32string in = U"a\u05D0\u0628\r\n\t\u0628\u0628 12\u0628";
  in += char32_t{0xD800};
  in += U"\u0628";
  in += char32_t{0xDFFF};
  in += char32_t{0x110000};
  // Values with the top bit set, four together as a block of the copy loop may take them.
  for (const char32_t c : {0x61u, 0x80000000u, 0x62u, 0xFFFFFFFFu}) in += c;
  in += U"\u0628\U0001F600\u0628\u0000";
  std::u32string expected = U"a\u05D0\uFE8F\r\n\t\uFE91\uFE90 12\uFE8F";
  expected += char32_t{0xD800};
  expected += U"\uFE8F";
  expected += char32_t{0xDFFF};
  expected += char32_t{0x110000};
  for (const char32_t c : {0x61u, 0x80000000u, 0x62u, 0xFFFFFFFFu}) expected += c;
  expected += U"\uFE8F\U0001F600\uFE8F\u0000";
  EXPECT_EQ(code_points(shaper.reshape(in)), code_points(expected));
}

TEST(ArabicShaperTest, ConstructionFromAMissingFileNamesIt) {
  try {
    // This constructor takes a path and loads the profile itself, while the other tests hand over
    // a parsed one. The error must still name the path.
    ProfileShaper shaper(std::filesystem::path("/nonexistent/mirvane/aconfig/copy-paste-config.ini"));
    FAIL() << "no error";
  } catch (const ShapingProfileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/mirvane/aconfig/copy-paste-config.ini"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace mirvane
