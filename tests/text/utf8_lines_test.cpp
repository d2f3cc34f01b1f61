// The per-line fast paths against the full conversion, both ways on every line of the Unicode
// conformance file and of real text from Debian packages (translation catalogues and spelling
// dictionaries in Arabic, Persian, Urdu and Hebrew), under every option that changes a line.

#include "text/utf8_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/test_files.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/reversed_text.h"
#include "text/utf.h"

namespace mirvane {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kRoot = "Z:";  // the Linux file system under Wine
#else
constexpr const char* kRoot = "";
#endif

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The code points of each line of BidiCharacterTest.txt, as UTF-8 lines.
std::string conformance_lines() {
  std::istringstream in(file_text(std::string(MIRVANE_UNICODE_DIR) + "/BidiCharacterTest.txt"));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream points(line.substr(0, line.find(';')));
    std::u32string chars;
    for (std::string hex; points >> hex;) chars.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    text += u32_to_utf8(chars) + '\n';
  }
  return text;
}

// The translations of a GNU catalogue, each line of each message as a line.
void append_catalogue(const std::string& mo, std::string& text) {
  const auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= mo.size()) std::memcpy(&v, mo.data() + at, 4);
    return v;
  };
  if (mo.size() < 20 || word(0) != 0x950412DE) return;  // little-endian catalogues only
  const std::uint32_t count = word(8), table = word(16);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
    if (offset + std::size_t{length} > mo.size()) return;
    std::string message = mo.substr(offset, length);
    std::replace(message.begin(), message.end(), '\0', '\n');  // plural forms
    if (!find_invalid_utf8(message)) text += message + '\n';
  }
}

std::string real_lines() {
  std::string text;
  for (const char* language : {"ar", "fa", "ur", "he"}) {
    const fs::path folder = std::string(kRoot) + "/usr/share/locale/" + language + "/LC_MESSAGES";
    std::error_code ec;
    std::vector<fs::path> catalogues;
    for (const auto& entry : fs::directory_iterator(folder, ec)) catalogues.push_back(entry.path());
    std::sort(catalogues.begin(), catalogues.end());
    for (const fs::path& mo : catalogues) append_catalogue(file_text(mo), text);
  }
  // The dictionaries' words, their affix flags left out (scripts/setup installs them).
  for (const char* dictionary : {"ar.dic", "he_IL.dic"}) {
    std::istringstream in(file_text(std::string(kRoot) + "/usr/share/hunspell/" + dictionary));
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('/'));
      if (!find_invalid_utf8(line)) text += line + '\n';
    }
  }
  // Translations with their visual forms (as documents store visually ordered Arabic).
  std::istringstream rows(file_text(fs::path(MIRVANE_SOURCE_DIR) / "tests/text/reversed_text_lines.tsv"));
  for (std::string row; std::getline(rows, row);) {
    for (std::size_t start = 0, tab; start <= row.size(); start = tab + 1) {
      tab = std::min(row.find('\t', start), row.size());
      text += row.substr(start, tab - start) + '\n';
    }
  }
  return text;
}

struct Options {
  const char* name;
  const char* profile;
  bool reversed;
  std::size_t wrap;
};

constexpr Options kOptions[] = {
    {"plain", "copy-paste-config.ini", false, 0},
    {"tashkeel", "tashkeel-copy-paste.ini", false, 0},
    {"reversed text", "copy-paste-config.ini", true, 0},
    {"wrap 40", "copy-paste-config.ini", false, 40},
    {"wrap 7", "tashkeel-copy-paste.ini", false, 7},
    {"reversed, wrap 12", "copy-paste-config.ini", true, 12},
};

struct Rig {
  explicit Rig(const char* profile) {
    shaper = std::make_shared<const ProfileShaper>(fs::path(MIRVANE_SOURCE_DIR) / "data/aconfig" / profile);
    slots.arabic_reshaper_copy_paste.store(shaper);
  }
  Settings settings;
  ShaperSlots slots;
  UnicodeBidi bidi;
  std::shared_ptr<const ProfileShaper> shaper;
  ClipboardConverter converter{converter_settings(settings), slots, bidi};
};

// The text converted by the fast paths, in batches of whole lines as the converter hands them
// over, and by the full conversion alone (the UTF-32 one, which has none). Where they differ,
// the first lines that differ are reported.
void compare_both_ways(const std::string& text, const Options& options) {
  Rig rig(options.profile);
  ClipboardConverter::Inputs inputs = rig.converter.read_inputs();
  inputs.wrap_width = options.wrap;
  const auto full = [&](std::string_view lines) {
    return u32_to_utf8(rig.converter.convert(utf8_to_u32(lines), options.reversed, inputs));
  };
  Utf8Lines fast(*rig.shaper, rig.bidi, options.reversed, options.wrap);
  std::string kept, out;
  const auto convert_fast = [&](std::string_view lines) {
    // The length first: convert may grow `out`, moving what data() points to.
    const std::size_t bytes = fast.convert(lines, out, [&](std::string_view part) -> std::string_view {
      kept = full(part);
      return kept;
    });
    return std::string(out.data(), bytes);
  };
  std::string converted;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lf = text.find('\n', std::min(pos + 20'000, text.size()));
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    converted += convert_fast(std::string_view(text).substr(pos, end - pos));
    pos = end;
  }
  if (converted == full(text)) return;
  int reported = 0;
  for (std::size_t pos = 0, number = 1; pos < text.size() && reported < 5; ++number) {
    const std::size_t end = std::min(text.find('\n', pos), text.size() - 1) + 1;
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    const std::string expected = full(line), got = convert_fast(line);
    if (got != expected) {
      ADD_FAILURE() << options.name << ": line " << number << " \"" << line << "\" gives \"" << got << "\", not \""
                    << expected << "\"";
      ++reported;
    }
    pos = end;
  }
  EXPECT_GT(reported, 0) << options.name << ": the text differs, though no line alone does";
}

TEST(Utf8Lines, GiveTheFullConversionOnEveryConformanceAndRealLine) {
  const std::string conformance = conformance_lines();
  const std::string real = real_lines();
  ASSERT_GT(conformance.size(), 100'000u);
  ASSERT_GT(real.size(), 1'000'000u) << "the catalogues and dictionaries scripts/setup installs";
  for (const Options& options : kOptions) {
    compare_both_ways(conformance, options);
    compare_both_ways(real, options);
  }
}

// Where each path starts and stops: the lines just inside and just outside it, under every
// option (CR LF, no line feed at the end).
TEST(Utf8Lines, GiveTheFullConversionAtTheEdgesOfEachPath) {
  const std::string lines =
      "plain ascii line\n"
      "trailing space \n"
      "crlf line\r\n"
      "  \r\n"
      "\r\n"
      "\n"
      "tab\there\n"
      "unit\x1fseparator\n"
      "caf\xC3\xA9 na\xC3\xAFve\n"                          // Latin-1 letters pass
      "e\xCC\x81 combining\n"                               // a mark
      "no\xC2\xA0" "break\n"                                // NBSP is white space
      "\xE2\x80\x8Ejoin\xE2\x80\x8D" "er\n"                 // LRM, ZWJ
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D (\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D)!\n"   // Hebrew, brackets
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123\n"               // a number
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc\n"               // Latin
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 [\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8]\r\n"  // lam alef, CR LF
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\xA1\xD9\xA2\n"  // Arabic-Indic digits
      "\xD9\x85\xD9\x8E\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\n"   // a haraka
      "\xD9\x80\xD9\x80 (\n"                                 // tatweel alone
      "\xD8\x8C (\n"                                         // Arabic comma: no letter
      "\xD7\xA9\xE2\x80\x8F\xD7\x9C\n"                       // RLM
      "\xD7\xA9\xE2\x80\xAB\xD7\x9C\xE2\x80\xAC\n"           // RLE .. PDF
      "\xD7\x90\xD7\x91\xD7\x92\xD7\x93\xD7\x94\xD7\x95\xD7\x96\xD7\x97 \xD7\x98\n"  // longer than 7
      "\xF0\x9F\x98\x80 emoji\n"
      "last line without a feed \xD7\xA9";
  for (const Options& options : kOptions) compare_both_ways(lines, options);
}

// The conversion takes the fast paths only with our own reorderer and shaper, and then gives
// what convert gives, on any number of threads.
TEST(Utf8Lines, ConvertUtf8TakesThemAndGivesTheSameText) {
  Rig rig("copy-paste-config.ini");
  const std::string text = real_lines().substr(0, 3'000'000);
  const std::string cut = text.substr(0, text.rfind('\n') + 1);
  const std::string expected = u32_to_utf8(rig.converter.convert(utf8_to_u32(cut), false, rig.converter.read_inputs()));
  for (unsigned threads : {1u, 4u}) {
    std::string out;
    rig.converter.convert_utf8_to(cut, false, rig.converter.read_inputs(), threads, 0,
                                  [&](std::string_view s) { out.append(s); });
    EXPECT_TRUE(out == expected) << threads << " threads";
  }
}

// The evidence read from UTF-8 (ASCII runs skipped whole, or the text cut for threads) counts
// what the characters one by one count: words mixing ASCII and Arabic letters at every place
// of a 16-byte block, split across chunks and parts.
TEST(ReversedTextEvidence, CountsTheSameFromUtf8ChunksAndThreads) {
  const std::u32string pieces[] = {U"abc", U"\u0644\u0627", U"\u0629", U"x", U"\uFEE3", U"\uFB58", U"\u0627\u0644",
                                   U"12", U".", U"\u05E9", U"Qwertyuiopasdfgh"};
  std::mt19937 random(7);
  std::u32string text;
  while (text.size() < 400'000) {
    const std::size_t letters = 1 + random() % 4;
    for (std::size_t i = 0; i < letters; ++i) text += pieces[random() % std::size(pieces)];
    text += random() % 9 == 0 ? U'\n' : random() % 5 == 0 ? U'\t' : U' ';
  }
  const std::string utf8 = u32_to_utf8(text);
  const auto counts = [](const ReversedTextEvidence& e) {
    const auto& c = e.counts();
    return std::vector<std::size_t>{c.reversed_signs, c.logical_signs, c.reversed_articles, c.articles};
  };
  ReversedTextEvidence one_by_one;
  one_by_one.add(text);
  one_by_one.finish();
  ASSERT_GT(one_by_one.counts().reversed_articles, 0u);
  ReversedTextEvidence chunked, threaded;
  for (std::size_t pos = 0, size = 1; pos < utf8.size(); pos += size, size = size * 3 % 1000 + 1) {
    chunked.add_utf8(std::string_view(utf8).substr(pos, size));
  }
  for (std::size_t pos = 0; pos < utf8.size(); pos += 150'001) threaded.add_utf8(std::string_view(utf8).substr(pos, 150'001), 4);
  EXPECT_FALSE(chunked.finish());
  EXPECT_FALSE(threaded.finish());
  EXPECT_EQ(counts(chunked), counts(one_by_one));
  EXPECT_EQ(counts(threaded), counts(one_by_one));

  // An ill-formed byte deep in a later part is found where it is.
  std::string bad = utf8;
  bad[350'000] = '\xFF';
  ReversedTextEvidence serial, parallel;
  serial.add_utf8(bad);
  parallel.add_utf8(bad, 4);
  const std::optional<std::size_t> at = serial.finish();
  ASSERT_TRUE(at.has_value());
  EXPECT_GE(*at, 350'000u - 3);
  EXPECT_EQ(parallel.finish(), at);
}

}  // namespace
}  // namespace mirvane
