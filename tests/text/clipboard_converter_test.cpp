/*
 * Pins down how copied text becomes display text, stage by stage and then end to end. The path
 * under test is: judge whether the text is stored in visual order, put it back in logical order if
 * so, shape it, wrap it when asked, then reorder line by line. Tests with the fakes read the
 * recorded calls to see what reached the shaper and the reorderer and in what order, while those
 * with UnicodeBidi check real visual order. A failure at any stage tested here must give back the
 * input whole, with a warning in the log.
 */
#include "text/clipboard_converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/settings.h"
#include "support/log_capture.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter_fakes.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using testing::FakeBidi;
using testing::FakeShaper;

// Hebrew, Arabic and combining letters by name keep the tables readable.
#define ALEF U"\u05D0"
// Macros rather than constants, so that neighbouring literals join at compile time: ALEF BET " "
// GIMEL is a single string. ALEF is the Hebrew letter and ARABIC_ALEF the Arabic one; mixing them
// up stops FakeShaper from forming its ligature.
#define BET U"\u05D1"
#define GIMEL U"\u05D2"
#define DALET U"\u05D3"
#define QAMATS U"\u05B8"
#define DAGESH U"\u05BC"
#define LAM U"\u0644"
#define ARABIC_ALEF U"\u0627"
// What FakeShaper puts out for LAM followed by ARABIC_ALEF: two characters become one, which is
// how the tests tell shaped text from text as copied, by content and by length.
#define LAM_ALEF U"\uFEFB"
#define ACUTE U"\u0301"

// The converter comes after the settings, slots and reorderer it is built from, because members
// are initialised in declaration order. The shaper is kept as a shared pointer so that tests can
// read its calls or make it fail after it has gone into its slot.
struct Fixture {
  Settings settings;
  ShaperSlots shapers;
  FakeBidi bidi;
  std::shared_ptr<FakeShaper> shaper = std::make_shared<FakeShaper>();
  ClipboardConverter converter{converter_settings(settings), shapers, bidi};

  // Runs after the converter has been built, and the shaper still reaches it, since the slot is
  // looked up at conversion time. Wrapping is off so that a test sees line breaks of the
  // converter's making only if it calls wrap_at.
  Fixture() {
    shapers.arabic_reshaper_copy_paste.store(shaper);
    settings.auto_line_break = false;
  }
  // Turns wrapping on as well as setting the length, so a test that wants a length with wrapping
  // off has to clear auto_line_break afterwards.
  void wrap_at(LineLength length) {
    settings.auto_line_break = true;
    settings.auto_line_break_spinbox_value.set(std::move(length));
  }
};

// The two forms a line length can take: the flag in front says whether the number or the text
// counts.
LineLength number(long long n) { return LineLength{false, n, {}}; }
LineLength text(std::string s) { return LineLength{true, 0, std::move(s)}; }

struct WrapCase {
  const char* name;
  std::u32string input;
  std::size_t width;
  std::u32string expected;
};

// Widths are counted in characters after tabs are expanded to stops of 8. In "ab\tcd" the tab
// becomes 6 spaces, so cd would start at column 8; at width 5 the line breaks there and the whole
// gap goes. A word longer than the width is never cut: it gets a line of its own.
TEST(WordWrap, BreaksGreedilyAtSpacesOnly) {
  // Literals such as U"a\xD800" "b" are split on purpose: a hex escape takes in every hex digit
  // that follows, so an adjoining b would become part of the number.
  const WrapCase cases[] = {
      {"empty", U"", 5, U""},
      {"line feeds only", U"\n\n", 5, U"\n\n"},
      {"fits", U"aaa bbb", 7, U"aaa bbb"},
      {"greedy", U"aaa bbb ccc", 7, U"aaa bbb\nccc"},
      {"word of exactly the width", U"abcd ef", 4, U"abcd\nef"},
      {"long word alone, unbroken", U"ab cdefghij kl", 4, U"ab\ncdefghij\nkl"},
      {"long word first", U"cdefghij kl", 4, U"cdefghij\nkl"},
      {"width 1", U"a b c", 1, U"a\nb\nc"},
      {"leading spaces stay on the first line", U"  ab cd", 5, U"  ab\ncd"},
      {"leading spaces that leave no room go", U"     abc", 4, U"abc"},
      {"spaces closing a line go", U"ab   cd", 3, U"ab\ncd"},
      {"trailing spaces go", U"ab   ", 10, U"ab"},
      {"inner runs of spaces stay", U"a  b", 10, U"a  b"},
      {"gap that would open a line goes", U"abc    de", 4, U"abc\nde"},
      {"tab to the next stop", U"a\tb", 20, U"a       b"},
      {"tab at the start", U"\tx", 20, U"        x"},
      {"tab stops count from the line start", U"abcdefghij\tk", 20, U"abcdefghij      k"},
      {"expanded tab wraps", U"ab\tcd", 5, U"ab\ncd"},
      {"CR LF ends", U"ab cd\r\nef\r\n\r\n", 50, U"ab cd\nef\n\n"},
      {"CR alone in a line", U"\r", 5, U""},
      {"VT and FF become spaces", U"a\vb\fc", 3, U"a b\nc"},
      {"blank lines become empty", U"x\n \t \ny", 5, U"x\n\ny"},
      {"other white space alone is blank", U"x\n\u2003\u00A0\ny", 5, U"x\n\ny"},
      {"no-break space and hyphen join words", U"ab\u00A0cd ef-gh", 5, U"ab\u00A0cd\nef-gh"},
      {"other white space joins words", U"ab\u2003cd", 3, U"ab\u2003cd"},
      {"combining marks count", U"e" ACUTE "e" ACUTE " x", 4, U"e" ACUTE "e" ACUTE "\nx"},
      {"lone surrogates and NULs are characters", std::u32string(U"a\xD800" "b ") + U'\0' + U"c", 3,
       std::u32string(U"a\xD800" "b\n") + U'\0' + U"c"},
      {"final line feed stays", U"ab cd\n", 2, U"ab\ncd\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardConverter::word_wrap(c.input, c.width), c.expected) << c.name;
  }
}

TEST(WordWrap, LongLineBecomesLinesWithinWidthRejoiningToTheInput) {
  std::u32string line;
  // Longer than the width of 50, so it has to overflow, and it forces a break on both sides of
  // itself.
  const std::u32string long_word(60, U'w');
  for (int i = 0; line.size() < 120; ++i) {
    // Word lengths run 1, 2, 3, 4, 5, then the 60 of the long word, then 7, 8, 9, 1, 2, 3, 4. That
    // makes 121 characters, which wrap to lines of 19, 60 and 40.
    if (!line.empty()) line.push_back(U' ');
    line.append(i == 5 ? long_word : std::u32string(1 + i % 9, static_cast<char32_t>(U'a' + i % 26)));
  }
  const std::u32string wrapped = ClipboardConverter::word_wrap(line, 50);
  std::u32string rejoined;
  std::size_t start = 0;
  int lines = 0;
  // Goes one step past the last character so that the final line, which has no line feed after it,
  // is checked too.
  for (std::size_t i = 0; i <= wrapped.size(); ++i) {
    if (i < wrapped.size() && wrapped[i] != U'\n') continue;
    const std::u32string out = wrapped.substr(start, i - start);
    EXPECT_TRUE(out.size() <= 50 || out == long_word) << "line " << lines;
    EXPECT_FALSE(out.empty() || out.front() == U' ' || out.back() == U' ') << "line " << lines;
    // Joining with one space gives back the input because its words are one space apart; in a
    // longer run, the spaces dropped at a break would be lost.
    rejoined += (rejoined.empty() ? U"" : U" ") + out;
    start = i + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 3);  // the words before the long one, the long one alone, the rest
  EXPECT_EQ(rejoined, line);
}

TEST(WordWrap, RefusesWidthZero) {
  // No line can hold anything at width 0. Callers have to replace such a setting before wrapping,
  // as UnusableLineLengthWrapsAtTheFactoryLength checks.
  EXPECT_THROW(ClipboardConverter::word_wrap(U"a b", 0), std::invalid_argument);
}

// Arabic stored in visual order: three words beginning with teh marbuta or alef maksura.
#define REVERSED_WORDS U"\u0629\u0633\u0631\u062F\u0645 \u0649\u0644\u0639 \u0629\u0646\u064A\u062F\u0645"

TEST(VisuallyReversed, Utf8PathGivesTheVerdictOfTheText) {
  const struct {
    std::u32string text;
    bool reversed;
  } cases[] = {
      {REVERSED_WORDS, true},
      {U"  " REVERSED_WORDS "\n\t", true},
      {U"ab" LAM ARABIC_ALEF " cd" LAM ARABIC_ALEF " ef" LAM ARABIC_ALEF, false},  // real words end so
      {U"\u0627\u0644\u0645\u062F\u0631\u0633\u0629 " REVERSED_WORDS, false},  // a logical word weighs against
      {U"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardConverter::is_text_visually_reversed(c.text), c.reversed)
        << ::testing::PrintToString(c.text);
    // The UTF-8 path decides on the bytes; the fakes make the two verdicts convert differently.
    Fixture f;
    // fix_clipboard decides on the decoded text and convert_utf8 on the bytes, so equal output
    // ties the second verdict to the first.
    EXPECT_EQ(f.converter.convert_utf8(u32_to_utf8(c.text)), u32_to_utf8(f.converter.fix_clipboard(c.text)))
        << ::testing::PrintToString(c.text);
  }
}

TEST(UnicodeShortcuts, EveryWhiteSpaceSeparatesAndEveryMarkClusters) {
  // The hot loops skip the tables where Unicode allows it; this holds them to the tables.
  Fixture f;
  // Surrogates are covered too: a u32string holds them like any other value, and the converter has
  // to let them through.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // The line feed is left out because word_wrap keeps it, so the empty result expected below
    // would not hold for it.
    if (ucd::is_white_space(c) && c != U'\n') {
      const std::u32string word = U"\u0629\u0633\u0631\u062F\u0645";  // begins with teh marbuta
      // Three words beginning with teh marbuta if c separates them, but a single long word if it
      // does not.
      const std::u32string text = word + c + word + c + word;
      EXPECT_TRUE(ClipboardConverter::is_text_visually_reversed(text)) << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(ClipboardConverter::word_wrap(std::u32string(1, c), 5), U"") << std::hex << static_cast<unsigned>(c);
    }
    const ucd::GeneralCategory category = ucd::general_category(c);
    // The combining class alone is not enough: Thaana vowel signs and enclosing marks have class 0
    // and are found by their category.
    if (ucd::combining_class(c) > 0 || category == ucd::GeneralCategory::Mn || category == ucd::GeneralCategory::Me) {
      // Tells the two reorderings apart: keeping clusters gives y, x, mark, while a plain reversal
      // would give y, mark, x and move the mark onto the y.
      EXPECT_EQ(f.converter.lines_in_visual_order(std::u32string(U"x") + c + U"y"), std::u32string(U"yx") + c)
          << std::hex << static_cast<unsigned>(c);
    }
  }
}

// The values sit on both sides of the range ends, such as U+0590 and U+0591, or U+065F and U+0660.
// U+0301 is a combining mark but not a right-to-left one, so it does not count here, although
// lines_in_visual_order does keep it with its letter.
TEST(RtlDiacritics, FindsCharactersInTheThreeRanges) {
  const struct {
    char32_t c;
    bool diacritic;
  } cases[] = {
      {0x0590, false}, {0x0591, true}, {0x05AF, true}, {0x05B0, true},   {0x05BE, true},
      {0x05C0, true},  {0x05C3, true}, {0x05C6, true}, {0x05C7, true},   {0x05C8, false},
      {0x05D0, false}, {0x064A, false}, {0x064B, true}, {0x065F, true},  {0x0660, false},
      {0x0301, false}, {0xD800, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardConverter::has_rtl_diacritics(std::u32string(U"ab") + c.c + U"cd"), c.diacritic)
        << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_FALSE(ClipboardConverter::has_rtl_diacritics(U""));
  EXPECT_TRUE(ClipboardConverter::has_rtl_diacritics(ALEF BET "\u05BE" GIMEL));  // maqaf, no points
}

TEST(DisplayWithDiacritics, MarkedLinesGoToTheReorderingThatKeepsClusters) {
  // The fake reverses every line; which of its two calls a line reached is what is checked here
  // (the real order of marked lines is in FixClipboard.GivesVisualOrderWithTheUnicodeReorderer).
  const struct {
    const char* name;
    std::u32string input;
    std::u32string expected;
    std::vector<std::u32string> reordered;  // what reached reorder
    std::vector<std::u32string> clustered;  // what reached reorder_clusters_to
  } cases[] = {
      {"empty", U"", U"", {}, {}},
      {"line feeds only", U"\n\n", U"\n\n", {}, {}},
      {"unpointed Hebrew", ALEF BET " " GIMEL DALET, DALET GIMEL " " BET ALEF, {ALEF BET " " GIMEL DALET}, {}},
      {"pointed Hebrew", ALEF QAMATS BET DAGESH QAMATS " 123", U"321 " BET DAGESH QAMATS ALEF QAMATS, {},
       {ALEF QAMATS BET DAGESH QAMATS " 123"}},
      {"mark at the line start alone is no cluster", ACUTE U"ab", U"ba" ACUTE, {ACUTE U"ab"}, {}},
      {"marks at the line start together", ACUTE U"\u0302a", U"a" ACUTE "\u0302", {}, {ACUTE U"\u0302a"}},
      {"each line by itself", U"ab\ne" ACUTE "f\n\ncd", U"ba\nfe" ACUTE "\n\ndc", {U"ab", U"cd"}, {U"e" ACUTE "f"}},
      {"lone surrogate as a base", U"\xDC00" QAMATS "a", U"a\xDC00" QAMATS, {}, {U"\xDC00" QAMATS "a"}},
      // Thaana vowel signs are nonspacing marks of class 0.
      {"Thaana vowel signs", U"\u078B\u07A8 \u0784", U"\u0784 \u078B\u07A8", {}, {U"\u078B\u07A8 \u0784"}},
      {"enclosing mark", U"a\u20DDb", U"ba\u20DD", {}, {U"a\u20DDb"}},
      {"lone surrogate unmarked", U"a\xD800" "b", U"b\xD800" "a", {U"a\xD800" "b"}, {}},
      {"NUL kept", std::u32string(U"a") + U'\0' + U"e" ACUTE, U"e" ACUTE + std::u32string(1, U'\0') + U"a", {},
       {std::u32string(U"a") + U'\0' + U"e" ACUTE}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, as the fake's records would otherwise add up from one case to
    // the next. Empty lines must reach neither call, which is why "line feeds only" expects both
    // lists to be empty.
    Fixture f;
    EXPECT_EQ(f.converter.lines_in_visual_order(c.input), c.expected) << c.name;
    EXPECT_EQ(f.bidi.calls, c.reordered) << c.name;
    EXPECT_EQ(f.bidi.cluster_calls, c.clustered) << c.name;
  }
}

TEST(FixClipboard, ReversedTextIsReorderedWholeThenShaped) {
  Fixture f;
  const std::u32string input = REVERSED_WORDS U"\nab" LAM ARABIC_ALEF;
  const std::u32string output = f.converter.fix_clipboard(input);
  // Put back in logical order by the reorderer, keeping each mark after its letter as visual
  // text holds them (restore_logical_order), line by line.
  ASSERT_FALSE(f.bidi.cluster_calls.empty());
  ASSERT_EQ(f.shaper->calls.size(), 1u);
  // The second line arrives as alef, lam, b, a. Had the text been shaped as copied, lam and alef
  // would have met in that order and become the ligature.
  EXPECT_EQ(f.shaper->calls[0], f.bidi.reorder(REVERSED_WORDS) + U"\n" ARABIC_ALEF LAM "ba");
  // After the first reversal no lam stands before an alef, so the fake shaper changes nothing and
  // the final reversal undoes the first.
  EXPECT_EQ(output, input);
}

TEST(FixClipboard, ReversedTextKeepsEachMarkOnItsLetter) {
  // Visual text holds a mark after the letter it is drawn on (heh, hamza above, yeh in "ﻪٔﯾ"):
  // put back in logical order, the hamza stays on the heh.
  Settings settings;
  settings.auto_line_break = false;
  ShaperSlots shapers;
  const auto shaper = std::make_shared<FakeShaper>();
  shapers.arabic_reshaper_copy_paste.store(shaper);
  const UnicodeBidi bidi;
  const ClipboardConverter converter(converter_settings(settings), shapers, bidi);
  // Passes the verdict in directly, so the test does not depend on whether so short a text would
  // be recognised as reversed.
  converter.convert(U"\uFEEA\u0654\uFBFE", true, converter.read_inputs());
  ASSERT_EQ(shaper->calls.size(), 1u);
  // A plain reversal would give yeh, hamza, heh, with the hamza now following the yeh and so drawn
  // on it.
  EXPECT_EQ(shaper->calls[0], U"\uFBFE\uFEEA\u0654");
}

TEST(FixClipboard, TextWithOneReversedLookingWordIsShapedAsCopied) {
  Fixture f;
  const std::u32string input = U"ab" LAM ARABIC_ALEF " cd";
  f.converter.fix_clipboard(input);
  ASSERT_EQ(f.shaper->calls.size(), 1u);
  EXPECT_EQ(f.shaper->calls[0], input);
  // The reorderer gets the ligature, which shows that shaping came first, and a single call shows
  // that nothing was put back in logical order beforehand.
  EXPECT_EQ(f.bidi.calls, std::vector<std::u32string>{U"ab" LAM_ALEF " cd"});
}

TEST(FixClipboard, WrapsAfterShapingAndBeforeReordering) {
  Fixture f;
  f.wrap_at(number(4));
  // Shaped, the first line is 4 characters and fits; as copied it would be 5.
  EXPECT_EQ(f.converter.fix_clipboard(LAM ARABIC_ALEF U"a b cd"), U"b a" LAM_ALEF "\ndc");
  // Two calls, one for each wrapped line. Reordering before wrapping would have put cd first and
  // broken the text after "dc b", so the lines would read from the bottom up.
  EXPECT_EQ(f.bidi.calls, (std::vector<std::u32string>{LAM_ALEF U"a b", U"cd"}));
}

TEST(FixClipboard, AcceptsLineLengthAsNumberOrText) {
  for (const LineLength& length : {number(3), text("3"), text(" 3\n"), text("+3")}) {
    Fixture f;
    f.wrap_at(length);
    EXPECT_EQ(f.converter.fix_clipboard(U"ab cd"), U"ba\ndc") << length.text;
  }
  Fixture f;
  // Far more than a long long holds. It must neither fail nor wrap around to a small width: the
  // text stays on one line.
  f.wrap_at(text("99999999999999999999999"));
  EXPECT_EQ(f.converter.fix_clipboard(U"ab cd"), U"dc ba");
}

TEST(FixClipboard, ReturnsInputUnchangedAndLogsWhatFailed) {
  // Shaping would shorten this text and reordering would turn it round, so a result left half done
  // could not pass for the input.
  const std::u32string input = U"ab" LAM ARABIC_ALEF " cd" LAM ARABIC_ALEF " efgh";
  const struct {
    const char* name;
    void (*setup)(Fixture&);
    const char* error;
  } cases[] = {
      {"shaper fails", [](Fixture& f) { f.shaper->fail = true; }, "shaper failed"},
      {"reorderer fails", [](Fixture& f) { f.bidi.fail = true; }, "reorder failed"},
      {"no shaper", [](Fixture& f) { f.shapers.arabic_reshaper_copy_paste.store(nullptr); },
       "no shaper for clipboard texts"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    LogCapture log;
    EXPECT_EQ(f.converter.fix_clipboard(input), input) << c.name;
    // Has to be an ASSERT, since the next lines read the first record.
    ASSERT_EQ(log.records().size(), 1u) << c.name;
    EXPECT_EQ(log.records()[0].level, LogLevel::Warning) << c.name;
    EXPECT_EQ(log.records()[0].message, std::string("Could not convert the text, so it is kept as it was: ") + c.error)
        << c.name;
  }
}

// A line length that cannot be used (start-up says so in the log) wraps at the factory length
// rather than leaving every copy unconverted.
TEST(FixClipboard, UnusableLineLengthWrapsAtTheFactoryLength) {
  std::u32string input;
  // Each word is 6 characters once shaped, counting its space, so the twelve come to 71 without
  // the last space.
  for (int i = 0; i < 12; ++i) input += U"word" LAM ARABIC_ALEF " ";
  Fixture factory;
  factory.wrap_at(number(kFactoryLineLength));
  const std::u32string expected = factory.converter.fix_clipboard(input);
  // Makes sure the text is long enough to break at the factory length; otherwise a converter that
  // did not wrap at all would pass below.
  ASSERT_NE(expected.find(U'\n'), std::u32string::npos);
  for (const LineLength& length : {number(0), number(-3), text("0"), text("-2"), text("abc"), text(""), text("12.5")}) {
    Fixture f;
    f.wrap_at(length);
    LogCapture log;
    EXPECT_EQ(f.converter.fix_clipboard(input), expected) << length.number << " '" << length.text << "'";
    EXPECT_TRUE(log.messages().empty());
  }
}

TEST(FixClipboard, ReorderingFailureLateInTheTextGivesNoPartialResult) {
  // The first lines reorder, the last fails: the caller still gets the input whole.
  struct FailsOnZ final : BidiReorder {
    std::u32string reorder(std::u32string_view text) const override {
      if (text.find(U'z') != std::u32string_view::npos) throw std::runtime_error("no z");
      return std::u32string(text.rbegin(), text.rend());
    }
    void reorder_clusters_to(std::u32string_view text, const Sink& sink) const override { sink(reorder(text)); }
  } bidi;
  Fixture f;
  const ClipboardConverter converter(converter_settings(f.settings), f.shapers, bidi);
  LogCapture log;
  EXPECT_EQ(converter.fix_clipboard(U"ab\ncd\nz"), U"ab\ncd\nz");
  EXPECT_TRUE(log.contains("no z"));
}

TEST(FixClipboard, LineLengthIsReadOnlyWhenWrapping) {
  Fixture f;
  f.wrap_at(text("abc"));
  // Has to follow wrap_at, which turns wrapping on.
  f.settings.auto_line_break = false;
  LogCapture log;
  EXPECT_EQ(f.converter.fix_clipboard(U"ab cd"), U"dc ba");
  EXPECT_TRUE(log.records().empty());
}

TEST(FixClipboard, ReadsSettingsAndShaperAtEachCall) {
  Fixture f;
  EXPECT_EQ(f.converter.fix_clipboard(U"ab cd"), U"dc ba");
  f.wrap_at(number(2));
  EXPECT_EQ(f.converter.fix_clipboard(U"ab cd"), U"ba\ndc");
  auto second = std::make_shared<FakeShaper>();
  f.shapers.arabic_reshaper_copy_paste.store(second);
  f.converter.fix_clipboard(U"xy");
  // The first shaper saw the two earlier texts and not "xy": replacing the one in the slot takes
  // effect at the next call, with the same converter.
  EXPECT_EQ(f.shaper->calls.size(), 2u);
  EXPECT_EQ(second->calls, std::vector<std::u32string>{U"xy"});
}

TEST(FixClipboard, ConvertsInPiecesLikeWhole) {
  // A text cut after line feeds converts piece by piece to the whole text's conversion, given the
  // reversed test of the whole text.
  const std::u32string pieces[] = {U"\u0629\u0633\u0631\u062F\u0645 e" ACUTE "f\n", U"\n  x y z\r\n", REVERSED_WORDS};
  std::u32string whole;
  for (const auto& p : pieces) whole += p;
  Fixture f;
  f.wrap_at(number(3));
  // Read once and shared by the pieces, so that they are all converted with the same settings.
  const auto inputs = f.converter.read_inputs();
  // Taken from the joined text because a piece may show no sign of its own: the middle one holds
  // nothing but Latin letters.
  const bool reversed = ClipboardConverter::is_text_visually_reversed(whole);
  ASSERT_TRUE(reversed);
  std::u32string joined;
  for (const auto& p : pieces) joined += f.converter.convert(p, reversed, inputs);
  EXPECT_EQ(joined, f.converter.fix_clipboard(whole));
}

// Here the order is the real one. In "brackets mirrored", reversal alone would give ")" BET ALEF
// "("; mirroring then turns each bracket to face the text again. Wrapping is off, so a CR
// survives, whereas word_wrap would drop it.
TEST(FixClipboard, GivesVisualOrderWithTheUnicodeReorderer) {
  const struct {
    const char* name;
    std::u32string input;
    std::u32string expected;
  } cases[] = {
      {"two Hebrew words", ALEF BET " " GIMEL DALET, DALET GIMEL " " BET ALEF},
      {"numbers and Latin keep their order", ALEF BET " 12 cd", U"cd 12 " BET ALEF},
      {"brackets mirrored", U"(" ALEF BET ")", U"(" BET ALEF ")"},
      {"pointed Hebrew: digits in order, each point after its letter", ALEF QAMATS BET DAGESH QAMATS " 123",
       U"123 " BET DAGESH QAMATS ALEF QAMATS},
      {"pointed Hebrew: brackets mirrored", U"(" ALEF QAMATS ")", U"(" ALEF QAMATS ")"},
      {"Latin with a combining accent in order", ALEF U" cafe" ACUTE, U"cafe" ACUTE " " ALEF},
      {"CR stays at the end of a reordered line", ALEF BET "\r\n" GIMEL, BET ALEF "\r\n" GIMEL},
      {"CR stays at the end of a marked line", ALEF QAMATS BET "\r\nx", BET ALEF QAMATS "\r\nx"},
      {"Latin line unchanged", U"abc def", U"abc def"},
      {"Thaana vowel signs after their letters", U"\u078B\u07A8\u0788\u07AC\u0780\u07A8",
       U"\u0780\u07A8\u0788\u07AC\u078B\u07A8"},
      {"lone surrogates and NULs kept", std::u32string(ALEF) + U'\0' + BET + U"\xD800",
       std::u32string(U"\xD800" BET) + U'\0' + ALEF},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.auto_line_break = false;
    ShaperSlots shapers;
    // None of the inputs holds lam and alef, so the fake shaper passes them through and the
    // expected texts show reordering alone.
    shapers.arabic_reshaper_copy_paste.store(std::make_shared<FakeShaper>());
    const UnicodeBidi bidi;
    const ClipboardConverter converter(converter_settings(settings), shapers, bidi);
    LogCapture log;
    EXPECT_EQ(converter.fix_clipboard(c.input), c.expected) << c.name;
    // Some cases expect the input back unchanged, which is also what a failed conversion returns;
    // the empty log tells the two apart.
    EXPECT_TRUE(log.records().empty()) << c.name;
  }
}

}  // namespace
}  // namespace mirvane
