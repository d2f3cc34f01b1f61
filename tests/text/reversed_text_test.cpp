#include "text/reversed_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/test_files.h"
#include "text/bidi_unicode.h"
#include "text/reversed_text_test_util.h"
#include "text/shaper_test_util.h"
#include "text/utf.h"

namespace mirvane {
namespace {

// Real lines of office-suite, browser and toolkit translations (Arabic, Persian, Urdu, Uyghur),
// each with FriBidi's visual form of it: shaped (presentation forms, as documents keep visual
// text) and only reordered (base letters). Columns: source, logical, visual shaped, visual
// reordered.
struct Row {
  std::string source;
  std::u32string logical, shaped, reordered;
};

// Failures are reported with EXPECT because ASSERT returns without a value and does not compile in
// a function that returns rows. If the file cannot be read, the result is empty, and the callers
// have to notice that.
std::vector<Row> real_lines() {
  const auto text = testing::read_bytes(std::filesystem::path(MIRVANE_SOURCE_DIR) / "tests/text/reversed_text_lines.tsv");
  EXPECT_TRUE(text.has_value());
  std::vector<Row> rows;
  std::istringstream in(text.value_or(""));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The loop takes the fields that end in a tab, three in a good line; the fourth, after the
    // last tab, is added below it.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    EXPECT_EQ(fields.size(), 4u) << line;
    // EXPECT does not stop the function, so a line with a wrong number of fields has to be skipped
    // before fields[3] is read.
    if (fields.size() != 4) continue;
    rows.push_back({fields[0], utf8_to_u32(fields[1]), utf8_to_u32(fields[2]), utf8_to_u32(fields[3])});
  }
  return rows;
}

TEST(ReversedText, RealLogicalTextIsNeverTakenForReversed) {
  const std::vector<Row> rows = real_lines();
  // Without this the loops below would pass on an empty table.
  ASSERT_GE(rows.size(), 60u);
  std::map<std::string, std::u32string> by_source;
  std::u32string all;
  for (const Row& r : rows) {
    EXPECT_FALSE(is_visually_reversed(r.logical)) << r.source << ": " << u32_to_utf8(r.logical);
    // The line feed keeps the last word of one line from merging with the first of the next.
    // Joined texts are tested as well because signs add up: a few stray ones, harmless in single
    // lines, could tip a long text.
    by_source[r.source] += r.logical + U"\n";
    all += r.logical + U"\n";
  }
  for (const auto& [source, text] : by_source) EXPECT_FALSE(is_visually_reversed(text)) << source;
  EXPECT_FALSE(is_visually_reversed(all));

  // Everyday words ending in lam alef, which the article's reversed form looks like.
  const std::u32string everyday[] = {
      U"أهلا وسهلا بكم",
      U"أهلا وسهلا، مثلا أولا قليلا طويلا",
      U"حالا بالا آمدم و اصلا نمی‌دانستم که او حالا کجاست؛ بالا رفت.",
  };
  for (const auto& text : everyday) EXPECT_FALSE(is_visually_reversed(text)) << u32_to_utf8(text);
}

TEST(ReversedText, FindsRealLinesInFriBidisVisualOrder) {
  const std::vector<Row> rows = real_lines();
  std::u32string arabic_reordered;
  for (const Row& r : rows) {
    if (testing::space_separated_words(r.logical) >= 8) {
      EXPECT_TRUE(is_visually_reversed(r.shaped)) << r.source << ": " << u32_to_utf8(r.logical);
    }
    if (r.source.ends_with("-ar")) arabic_reordered += r.reordered + U"\n";
  }
  // Base letters alone show fewer signs than presentation forms: a paragraph tells.
  EXPECT_TRUE(is_visually_reversed(arabic_reordered));
}

// Each real line put back from FriBidi's shaped visual form hands the shaper its letters as
// written. Rows holding explicit embeddings show that each embedded run comes back whole with the
// neutrals it held ("--", "+", "(?", "$", "'</';"), a bracket paired outside it staying outside,
// runs joined by a space kept in their order, and the line's right-to-left mark kept in front; a
// stray PDF embeds nothing, and a leading "«%s»" shows a left-to-right line.
TEST(ReversedText, RestoresRealLinesFromFriBidisVisualOrder) {
  const testing::LetterFold fold;
  const UnicodeBidi bidi;
  for (Row r : real_lines()) {
    for (int own_private_use = 0; own_private_use < 2; ++own_private_use) {
      // A private-use character of the text's own, after a Latin letter, comes back as it was.
      if (own_private_use == 1) {
        const std::size_t in_logical = r.logical.find(U"GTK"), in_shaped = r.shaped.find(U"GTK");
        if (in_logical == std::u32string::npos || in_shaped == std::u32string::npos) continue;
        r.logical.insert(in_logical + 3, 1, 0xE000);
        r.shaped.insert(in_shaped + 3, 1, 0xE000);
      }
      const std::u32string back = restore_logical_order(r.shaped, bidi);
      EXPECT_EQ(testing::code_points(fold(back)), testing::code_points(fold(r.logical)))
          << r.source << ": " << u32_to_utf8(r.logical) << "\n  restored " << u32_to_utf8(back);
    }
  }
}

TEST(ReversedText, WeighsSignsWordByWord) {
  const struct {
    const char* name;
    std::u32string text;
    bool reversed;
  } cases[] = {
      {"", U"", false},
      {"three words beginning with teh marbuta", U"ةسردم ةريبك ةنيدم", true},
      {"alef maksura and yeh barree begin words", U"ىلع ےلاو ىرخأ", true},
      {"two signs are too few", U"ةسردم ةريبك", false},
      {"reversed articles add to a sign", U"ةسردم باتكلا ملقلا", true},
      {"reversed articles alone do not decide", U"باتكلا ملقلا تيبلا رادلا", false},
      {"logical evidence outweighs", U"ةسردم ةريبك ةنيدم المدرسة", false},
      {"four to one still reversed", U"ةسردم ةريبك ةنيدم ىلع مدرسة", true},
      {"punctuation and marks around a word do not hide its letters", U"(ةسردم) «ةريبك». ُةنيدم", true},
      {"final forms begin words, initial forms end them", U"\uFE94\uFEB4\uFEE3 \uFEAA\uFEF4\uFEDF\uFEE3 \uFEFC\uFEE8\uFEB3", true},
      {"the same in logical order", U"\uFEE3\uFEB4\uFE94 \uFEE3\uFEDF\uFEF4\uFEAA \uFEB3\uFEE8\uFEFC", false},
      // After a letter that does not join it, teh marbuta is isolated: "ﺓﺭﺍ" begins with it.
      {"isolated teh marbuta begins words", U"\uFE93\uFEAD\uFE8D \uFE93\uFEAD\uFE8D \uFE93\uFEAD\uFE8D", true},
      {"isolated teh marbuta ends words", U"\uFE8D\uFEAD\uFE93 \uFE8D\uFEAD\uFE93 \uFE8D\uFEAD\uFE93", false},
      {"reversed articles in presentation forms add to a sign",
       U"\uFE94\uFEB4\uFEE3 \uFE8F\uFE8E\uFE98\uFEDC\uFEDF\uFE8D \uFE8F\uFE8E\uFE98\uFEDC\uFEDF\uFE8D", true},
      {"articles in presentation forms are logical evidence",
       U"\uFE94\uFEB4\uFEE3 \uFE93\uFEAD\uFE8D \uFE94\uFEB4\uFEE3 \uFE8D\uFEDF\uFEDC\uFE98\uFE8E\uFE8F", false},
      // One-word lines of real translations (لغات, رياضيات, إثارة; آدیجیایی, آفاری, آفریکانس)
      // as FriBidi shapes them: too few signs, but neighbouring forms join only read from the right.
      {"shaped forms that join only read from the right",
       U"\uFE95\uFE8E\uFED0\uFEDF\n\uFE95\uFE8E\uFEF4\uFEBF\uFE8E\uFEF3\uFEAD\n\uFE93\uFEAD\uFE8E\uFE9B\uFE87", true},
      {"the same shaped in logical order",
       U"\uFEDF\uFED0\uFE8E\uFE95\n\uFEAD\uFEF3\uFE8E\uFEBF\uFEF4\uFE8E\uFE95\n\uFE87\uFE9B\uFE8E\uFEAD\uFE93", false},
      // Folder names (xdg-user-dirs: التطبيقات, المستندات, التنزيلات) as FriBidi shapes them: no
      // letter that only ends a word, but twelve forms that join only read from the right.
      {"neighbouring forms alone decide when they are three or more",
       U"\uFE95\uFE8E\uFED8\uFEF4\uFE92\uFEC4\uFE98\uFEDF\uFE8D\n\uFE95\uFE8D\uFEAA\uFEE8\uFE98\uFEB4\uFEE4\uFEDF\uFE8D\n"
       U"\uFE95\uFEFC\uFEFF\uFEF3\uFEB0\uFEE8\uFE98\uFEDF\uFE8D",
       true},
      {"the same shaped in logical order",
       U"\uFE8D\uFEDF\uFE98\uFEC4\uFE92\uFEF4\uFED8\uFE8E\uFE95\n\uFE8D\uFEDF\uFEE4\uFEB4\uFE98\uFEE8\uFEAA\uFE8D\uFE95\n"
       U"\uFE8D\uFEDF\uFE98\uFEE8\uFEB0\uFEF3\uFEFF\uFEFC\uFE95",
       false},
      {"Persian shaped forms",
       U"\uFEB2\uFEE7\uFE8E\uFB91\uFBFE\uFEAE\uFED3\uFE81 \uFBFC\uFEAD\uFE8E\uFED3\uFE81 "
       U"\uFBFD\uFBFE\uFE8E\uFBFF\uFEA0\uFBFE\uFEA9\uFE81",
       true},
      {"a mark leaves two forms neighbours", U"\uFEAA\u0651\uFEE4\uFEA4\uFEE3", true},
      {"punctuation parts them", U"\uFEAA.\uFEE4\uFEA4\uFEE3", false},
      {"only white space separates", U"ةسردم\u200Bةريبك\u200Bةنيدم", false},
      {"any white space separates", U"ةسردم\u3000ةريبك\u2029ةنيدم", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_visually_reversed(c.text), c.reversed) << c.name;
  }
}

TEST(ReversedText, GivesOneVerdictForUtf8InPiecesCutAnywhere) {
  const std::string text = u32_to_utf8(U"ةسردم ةريبك\n\U0001F600 ىلع x ہو ةنيدم \uFEAA\u0651\uFEE4\uFEA4\uFEE3");
  ReversedTextEvidence whole;
  whole.add(utf8_to_u32(text));
  whole.finish();
  ASSERT_TRUE(whole.verdict());
  ASSERT_EQ(whole.counts().reversed_joins, 2u);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    ReversedTextEvidence pieces;
    pieces.add_utf8(std::string_view(text).substr(0, cut));
    pieces.add_utf8(std::string_view(text).substr(cut));
    pieces.finish();
    EXPECT_EQ(pieces.counts().reversed_signs, whole.counts().reversed_signs) << cut;
    EXPECT_EQ(pieces.counts().logical_signs, whole.counts().logical_signs) << cut;
    EXPECT_EQ(pieces.counts().reversed_joins, whole.counts().reversed_joins) << cut;
    EXPECT_EQ(pieces.verdict(), whole.verdict()) << cut;
  }
}

// The UTF-8 path skips and weighs words by their bytes; the characters' path steps through every
// character. On random and real text, cut anywhere, both must count the same, up to an
// ill-formed byte where the UTF-8 path stops.
TEST(ReversedText, CountsUtf8AsItCountsCharacters) {
  const auto expect_same = [](const ReversedTextEvidence::Counts& a, const ReversedTextEvidence::Counts& b,
                              const std::string& text) {
    EXPECT_EQ(a.reversed_signs, b.reversed_signs) << text;
    EXPECT_EQ(a.logical_signs, b.logical_signs) << text;
    EXPECT_EQ(a.reversed_articles, b.reversed_articles) << text;
    EXPECT_EQ(a.articles, b.articles) << text;
    EXPECT_EQ(a.reversed_joins, b.reversed_joins) << text;
    EXPECT_EQ(a.joins, b.joins) << text;
  };
  std::mt19937 rng(25);
  const auto weigh = [&](const std::string& text, std::size_t valid_chars, const std::u32string& chars) {
    ReversedTextEvidence plain;
    plain.add(std::u32string_view(chars).substr(0, valid_chars));
    plain.finish();
    ReversedTextEvidence pieces;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 2 * text.size() / 3 + 1)(rng);
      pieces.add_utf8(std::string_view(text).substr(at, size));
      at += size;
    }
    pieces.finish();
    expect_same(pieces.counts(), plain.counts(), text);
  };

  // Letters that make signs and articles, marks, presentation forms, other scripts below and above
  // U+0800, and every kind of white space: one, two, three and four bytes.
  const std::u32string alphabet =
      U"aZ7(.\"\u001C\u00A9\u00AB\u00E9\u05D0\u05B0\u0627\u0644\u0629\u0649\u06D2\u06D3\u0628\u0645"
      U"\u064E\u0651\u0640\u0660\u0710\u0780\u07CA\u07FF\uFE94\uFEB4\uFEE3\uFE8D\uFEDF\uFEFC\uFE93"
      U"\uFEFF\u200B\u4E2D\U0001F600";
  const std::u32string white = U"     \t\n\r\u0085\u00A0\u3000\u2029";
  for (int n = 0; n < 3000; ++n) {
    std::u32string chars;
    // Mostly characters below U+0800, so that the UTF-8 path meets long runs of them.
    const std::size_t rare = std::uniform_int_distribution<std::size_t>(0, 8)(rng);
    const std::size_t letters = alphabet.size() - (rare > 0 ? 11 : 0);
    const std::size_t words = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
    for (std::size_t w = 0; w < words; ++w) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 9)(rng);
      for (std::size_t i = 0; i < length; ++i) {
        chars += alphabet[std::uniform_int_distribution<std::size_t>(0, letters - 1)(rng)];
      }
      chars += white[std::uniform_int_distribution<std::size_t>(0, white.size() - 1)(rng)];
    }
    std::string text = u32_to_utf8(chars);
    weigh(text, chars.size(), chars);
    if (n % 4 == 0 && !chars.empty()) {
      // An ill-formed byte (a lone continuation byte) just before a character.
      const std::size_t before = std::uniform_int_distribution<std::size_t>(0, chars.size() - 1)(rng);
      const std::size_t at = u32_to_utf8(chars.substr(0, before)).size();
      weigh(text.insert(at, 1, '\x80'), before, chars);
    }
  }

  std::u32string real;
  for (const Row& r : real_lines()) real += r.logical + U"\n" + r.shaped + U"\n" + r.reordered + U"\n";
  for (int n = 0; n < 20; ++n) weigh(u32_to_utf8(real), real.size(), real);
}

}  // namespace
}  // namespace mirvane
