#include "text/bidi_unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "text/bidi.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

std::string show(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::u32string input, expected;
};

TEST(UnicodeBidiTest, ReordersLinesIntoVisualOrder) {
  const Case cases[] = {
      {"empty", U"", U""},
      {"line feeds only", U"\n\n", U"\n\n"},
      {"latin unchanged", U"abc, def 123.", U"abc, def 123."},
      {"two hebrew words", U"שלום עולם", U"םלוע םולש"},
      {"digits keep their order", U"אבג 123 דה", U"הד 123 גבא"},
      {"arabic-indic digits keep their order", U"عدد ١٢٣", U"١٢٣ ددع"},
      {"latin inside right-to-left", U"אב cd גד", U"דג cd בא"},
      {"right-to-left inside latin", U"ab אבג cd", U"ab גבא cd"},
      // L4: brackets at right-to-left levels take their mirror images.
      {"brackets mirrored", U"א(ב)ג", U"ג(ב)א"},
      {"less-than mirrored", U"א<ב", U"ב>א"},
      {"brackets of latin in rtl stay", U"א b(c) ג", U"ג b(c) א"},
      // Each line is its own paragraph with its own level; line ends stay in place.
      {"lines apart", U"אב\ncd\nגד", U"בא\ncd\nדג"},
      {"line ends stay at the end", U"אב\r\nגד\r\n", U"בא\r\nדג\r\n"},
      {"paragraph separator", U"אב\u2029cd", U"בא\u2029cd"},
      // A tab is reset to the paragraph level (L1): the words on either side stay apart.
      {"tab", U"אב\tגד", U"דג\tבא"},
      {"trailing spaces at the visual end", U"אב  ", U"  בא"},
  };
  UnicodeBidi bidi;
  for (const Case& c : cases) {
    EXPECT_EQ(show(bidi.reorder(c.input)), show(c.expected)) << c.name;
  }
}

TEST(UnicodeBidiTest, DropsExplicitFormattingCharactersAndKeepsOthers) {
  const Case cases[] = {
      {"marks in latin", U"a\u200Eb\u200Fc\u061Cd", U"abcd"},
      {"embedding orders numbers right to left", U"a\u202B1 2\u202Cd", U"a2 1d"},
      {"override reverses latin", U"\u202Eabc\u202C", U"cba"},
      {"isolate keeps its content apart", U"\u2067abc def\u2069 x", U"abc def x"},
      {"first-strong isolate in rtl", U"א \u2068b c\u2069 ג", U"ג b c א"},
      // ZWJ and ZWNJ are no formatting for the algorithm's result: they stay between their
      // neighbours.
      {"joiners stay", U"ب\u200Dت\u200Cث", U"ث\u200Cت\u200Dب"},
  };
  UnicodeBidi bidi;
  for (const Case& c : cases) {
    EXPECT_EQ(show(bidi.reorder(c.input)), show(c.expected)) << c.name;
  }
}

TEST(UnicodeBidiTest, PassesUnpairedSurrogatesThroughAsLeftToRight) {
  // Right-to-left paragraph; each surrogate is a left-to-right run of its own.
  const std::u32string text = {0x05D0, 0xD800, 0x05D1, 0xDFFF, U'\n', 0xDC00, 0x05D2};
  const std::u32string expected = {0xDFFF, 0x05D1, 0xD800, 0x05D0, U'\n', 0xDC00, 0x05D2};
  EXPECT_EQ(show(UnicodeBidi().reorder(text)), show(expected));
}

// The resolution of text/bidi.h (which the conformance files check), one paragraph per line,
// without the shortcuts UnicodeBidi takes for paragraphs of one direction.
std::u32string reorder_in_full(const std::u32string& line) {
  std::vector<ucd::BidiClass> classes(line.size());
  ucd::bidi_classes(line.data(), line.size(), classes.data());
  std::vector<std::uint8_t> levels(line.size());
  std::vector<std::uint32_t> order(line.size());
  bidi::ParagraphResolver resolver;
  std::uint8_t paragraph = resolver.resolve(classes.data(), line.data(), line.size(), bidi::Direction::Auto, levels.data());
  bidi::reorder_line(classes.data(), levels.data(), line.size(), paragraph, order.data());
  std::u32string out;
  for (std::uint32_t i : order) {
    char32_t c = line[i];
    if (c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
    out.push_back((levels[i] & 1) ? ucd::mirror(c) : c);
  }
  return out;
}

TEST(UnicodeBidiTest, OneDirectionShortcutsAgreeWithTheFullResolution) {
  // Alphabets that keep a line on one shortcut, plus one that leaves it.
  const std::u32string right_to_left = U"אבגشسص \t\u00A0.,:;!?-+$%#()[]<>{}\u064E\u05B4\u200D\u200C\u00AD\u200F\u061C";
  const std::u32string left_to_right = U"abcxyz \t.,:;!?-+$%#()[]<>{}0123456789\u0301\u200D\u200E\u00B2";
  const std::u32string either = right_to_left + left_to_right + U"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069";
  std::mt19937 random(7);
  UnicodeBidi bidi;
  int failures = 0;
  for (const std::u32string* alphabet : {&right_to_left, &left_to_right, &either}) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet->size() - 1), length(1, 24);
    for (int n = 0; n < 3000 && failures < 10; ++n) {
      std::u32string line;
      for (std::size_t i = length(random); i > 0; --i) line.push_back((*alphabet)[pick(random)]);
      std::u32string expected = reorder_in_full(line), got = bidi.reorder(line);
      if (got != expected) {
        ++failures;
        ADD_FAILURE() << show(line) << "\n  expected " << show(expected) << "\n  got      " << show(got);
      }
    }
  }
}

// reorder_to takes other ways for a long text (runs emitted from the levels, classes resolved in
// place, its result in pieces); it must give reorder's result exactly.
TEST(UnicodeBidiTest, ReorderingToASinkGivesTheSameResult) {
  // Brackets with marks after them (N0 reads the marks' own classes), numbers of both kinds,
  // separators of segments and paragraphs, and boundary neutrals and formatting in some lines.
  const std::u32string implicit = U"אבגشسص abc 12\u0661\u0662 .,:;-+$%()[]<>{}\u064E\u0301\t\u00A0\u2029\r!";
  const std::u32string formatting =
      implicit + U"\u200D\u200C\u00AD\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069";
  std::mt19937 random(11);
  UnicodeBidi bidi;
  const auto via_sink = [&](const std::u32string& text) {
    std::u32string out;
    bidi.reorder_to(text, [&](std::u32string_view piece) { out += piece; });
    return out;
  };
  int failures = 0;
  for (const std::u32string* alphabet : {&implicit, &formatting}) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet->size() - 1), length(1, 40);
    for (int n = 0; n < 4000 && failures < 10; ++n) {
      std::u32string text;
      // Now and then a text long enough to fill the pieces several times.
      for (std::size_t i = n % 500 == 0 ? 30000 : length(random); i > 0; --i) text.push_back((*alphabet)[pick(random)]);
      if (via_sink(text) != bidi.reorder(text)) {
        ++failures;
        ADD_FAILURE() << show(text.substr(0, 200));
      }
    }
  }
  std::u32string deep;
  for (int i = 0; i < 60; ++i) deep += U"\u202Bא\u202Ab(1)";
  EXPECT_EQ(show(via_sink(deep)), show(bidi.reorder(deep)));
}

// reorder_clusters_to takes a short text through kept buffers and the runs' list, a long one
// through its levels alone: each paragraph of a long text comes out as it does alone.
TEST(UnicodeBidiTest, ReorderingByClustersGivesEachParagraphAsAlone) {
  const std::u32string alphabet = U"אבגشسص abc 12\u0661 .,()[]\u064E\u05B4\u0301\u200D\u200F\u202B\u202C\u2067\u2069\t";
  std::mt19937 random(13);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 60);
  UnicodeBidi bidi;
  const auto clusters = [&](const std::u32string& text) {
    std::u32string out;
    bidi.reorder_clusters_to(text, [&](std::u32string_view piece) { out += piece; });
    return out;
  };
  for (int n = 0; n < 20; ++n) {
    std::u32string whole, alone;
    while (whole.size() <= 20000) {
      std::u32string paragraph;
      for (std::size_t i = length(random); i > 0; --i) paragraph.push_back(alphabet[pick(random)]);
      whole += paragraph + U"\n";
      alone += clusters(paragraph) + U"\n";
    }
    ASSERT_EQ(show(clusters(whole)), show(alone)) << "text " << n;
  }
}

// Threads that reorder at once and then end, again and again, as the converter's workers do:
// each result is the one a single thread gives, and a thread's end leaves nothing behind that a
// later reordering trips on (thread-local storage torn down out of order crashed here).
TEST(UnicodeBidiTest, ThreadsThatReorderAndEndGiveTheSingleThreadResults) {
  std::vector<std::u32string> lines;
  std::mt19937 random(5);
  const std::u32string alphabet = U"אבגشسص abc 12\u0661 .,()[]\u064E\t";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(1, 60);
  for (int n = 0; n < 200; ++n) {
    std::u32string line;
    // A long text now and then, whose buffers are not kept.
    for (std::size_t i = n % 50 == 0 ? 20000 : length(random); i > 0; --i) line.push_back(alphabet[pick(random)]);
    lines.push_back(line);
  }
  const UnicodeBidi bidi;
  std::vector<std::u32string> expected;
  for (const auto& line : lines) expected.push_back(bidi.reorder(line));
  std::atomic<int> mismatches{0};
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < lines.size(); i += 3) mismatches += bidi.reorder(lines[i]) != expected[i];
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

// Every character but the formatting ones comes out exactly once (up to its mirror image), however
// deep or unbalanced the explicit formatting.
TEST(UnicodeBidiTest, KeepsEveryCharacterOnceUnderDeepAndUnbalancedFormatting) {
  auto repeat = [](std::u32string_view piece, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::u32string texts[] = {
      repeat(U"\u202Bא", 300) + U"1" + repeat(U"\u202C", 300),
      repeat(U"\u2068", 2000) + U"a(b)" + repeat(U"\u2069", 1000),
      repeat(U"\u2069\u202C", 100) + U"א[1]" + repeat(U"\u202E\u2066", 200),
      repeat(U"(", 100) + U"אb" + repeat(U")", 100) + repeat(U"\u3008", 70) + repeat(U"\u232A", 70),
      repeat(U"\u202D\u2067x\u202A\u200Dא\u2069", 150) + U"\n" + repeat(U"\u061C١.", 50),
  };
  UnicodeBidi bidi;
  auto canonical = [](std::u32string s) {
    std::erase_if(s, [](char32_t c) {
      return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    });
    for (char32_t& c : s) c = std::min(c, ucd::mirror(c));
    std::sort(s.begin(), s.end());
    return s;
  };
  for (const std::u32string& text : texts) {
    std::u32string out = bidi.reorder(text);
    EXPECT_EQ(canonical(out), canonical(text)) << show(text.substr(0, 40));
    EXPECT_EQ(out.size(), canonical(text).size());
  }
}

}  // namespace
}  // namespace mirvane
