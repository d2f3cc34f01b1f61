// Lines holding combining marks put in visual order by the clipboard converter, against ICU's
// reordering with each mark kept after its base (UBIDI_KEEP_BASE_COMBINING): sentences of our
// own with digits, Latin words, brackets and line ends, then real translations packaged in
// Debian (marked_sentences.txt says which). ICU removes ZWJ and ZWNJ with the bidi controls,
// which the converter keeps: the comparison of real lines leaves them out of both.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reference/bidi_peers.h"
#include "settings/settings.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

namespace mirvane {
namespace {

// ICU's visual order of each line; a carriage return ends its paragraph and stays at its end,
// as every line end does in the converter.
std::u32string icu_visual(std::u32string_view text) {
  reference::IcuBidi icu;
  std::u16string visual;
  std::u32string out;
  for (std::size_t pos = 0;;) {
    const std::size_t end = text.find_first_of(U"\r\n", pos);
    const std::u32string_view line = text.substr(pos, end == std::u32string_view::npos ? std::u32string_view::npos : end - pos);
    const std::size_t length = icu.reorder(u32_to_utf16(line), visual, UBIDI_KEEP_BASE_COMBINING);
    out += utf16_to_u32(std::u16string_view(visual.data(), length));
    if (end == std::u32string_view::npos) return out;
    out += text[end];
    pos = end + 1;
  }
}

struct Converter {
  Settings settings;
  ShaperSlots shapers;
  UnicodeBidi bidi;
  ClipboardConverter converter{converter_settings(settings), shapers, bidi};
  Converter() {
    settings.auto_line_break = false;
    shapers.arabic_reshaper_copy_paste.store(std::make_shared<testing::FakeShaper>());
  }
};

TEST(MarkedLinesReferenceTest, EveryScriptInIcuVisualOrder) {
  const struct {
    const char* name;
    std::u32string text;
  } cases[] = {
      {"pointed Hebrew with digits and Latin", U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD 2024 TV"},
      {"pointed Hebrew with a dollar amount", U"\u05E9\u05D5\u05BC\u05E0\u05D4 \u05DE$1"},
      {"vocalised Arabic with a Latin product name",
       U"\u0627\u0633\u0652\u062A\u064E\u062E\u0652\u062F\u0650\u0645\u0652 Photoshop \u0627\u0644\u0652\u064A\u064E\u0648\u0652\u0645\u064E"},
      {"Persian with hamza above and digits", U"\u0634\u0645\u0627\u0631\u0647\u0654 \u06F1\u06F5 (\u0646\u0627\u0645\u0647\u0654 \u06F2)"},
      {"Latin word with a combining accent", U"Meet me at the cafe\u0301 at 10"},
      {"Latin accent in a Hebrew line", U"\u05E4\u05D2\u05D9\u05E9\u05D4 \u05D1-cafe\u0301 [10:30]"},
      {"Thaana with its vowel signs and digits", U"\u078B\u07A8\u0788\u07AC\u0780\u07A8 2024 \u0784\u07A6\u0790\u07B0"},
      {"CR LF line ends", U"\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD 12\r\n\u05E2\u05D5\u05B9\u05DC\u05B8\u05DD (3)\r\n"},
      {"CR alone ends a paragraph", U"\u05D0\u05B8 1\r\u05D1\u05BC 2"},
  };
  Converter c;
  for (const auto& t : cases) {
    EXPECT_EQ(u32_to_utf8(c.converter.fix_clipboard(t.text)), u32_to_utf8(icu_visual(t.text))) << t.name;
  }
}

std::u32string without_joiners(std::u32string s) {
  std::erase_if(s, [](char32_t c) { return c == 0x200C || c == 0x200D; });
  return s;
}

TEST(MarkedLinesReferenceTest, RealTranslationsInIcuVisualOrder) {
  std::ifstream in(MIRVANE_SOURCE_DIR "/tests/reference/marked_sentences.txt", std::ios::binary);
  std::map<std::string, int> lines, wrong;
  Converter c;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    const std::string language = line.substr(0, tab);
    const std::u32string text = utf8_to_u32(line.substr(tab + 1));
    ++lines[language];
    const std::u32string ours = without_joiners(c.converter.lines_in_visual_order(text));
    if (ours != without_joiners(icu_visual(text)) && ++wrong[language] <= 3) {
      ADD_FAILURE() << language << ": " << line.substr(tab + 1) << "\n  ICU  " << u32_to_utf8(icu_visual(text))
                    << "\n  ours " << u32_to_utf8(ours);
    }
  }
  for (const char* language : {"ar", "fa", "he", "ur"}) EXPECT_GT(lines[language], 0) << language;
  EXPECT_GT(lines["ar"] + lines["fa"], 600);
}

}  // namespace
}  // namespace mirvane
