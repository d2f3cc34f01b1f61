// Linear cost of the conversion, shown by counting work instead of timing it: the characters
// that reach the shaper and the reorderer, and the bytes allocated on the way. This file
// replaces the global operator new and delete of the test program to count allocations; they
// forward to malloc and free and only add to counters. Under the sanitizers, whose allocators
// must see every new and delete, nothing is replaced and only the work is counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <new>
#include <string>

#include "settings/settings.h"
#include "settings/test_files.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "convert/clipboard_converter_command.h"
#include "convert/subtitle_format.h"
#include "settings/shaper_manager.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

#if defined(_WIN32)
#include <malloc.h>
#define MIRVANE_USABLE_SIZE(p) _msize(p)
#else
#include <malloc.h>
#define MIRVANE_USABLE_SIZE(p) malloc_usable_size(p)
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRVANE_COUNT_ALLOCATIONS 0
#else
#define MIRVANE_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<std::size_t> g_allocated{0};  // bytes ever allocated
std::atomic<std::size_t> g_live{0};       // bytes allocated and not yet freed
std::atomic<std::size_t> g_peak{0};       // highest g_live since the last reset

[[maybe_unused]] void* counted_new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  const std::size_t usable = MIRVANE_USABLE_SIZE(p);
  g_allocated += usable;
  const std::size_t live = g_live += usable;
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

[[maybe_unused]] void counted_delete(void* p) {
  if (!p) return;
  g_live -= MIRVANE_USABLE_SIZE(p);
  std::free(p);
}

}  // namespace

#if MIRVANE_COUNT_ALLOCATIONS
void* operator new(std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
#endif

namespace mirvane {
namespace {

using testing::FakeBidi;
using testing::FakeShaper;

// What a stretch of code allocated: bytes in all, and its peak of live bytes above the start.
class AllocationMeter {
 public:
  AllocationMeter() : allocated_(g_allocated.load()), live_(g_live.load()) { g_peak = live_; }
  std::size_t allocated() const { return g_allocated.load() - allocated_; }
  std::size_t peak() const { return g_peak.load() - live_; }

 private:
  std::size_t allocated_, live_;
};

// About a million characters in short lines of every kind the converter treats differently:
// reversed-looking words (so the whole text is reordered first), lam alef, pointed Hebrew
// reversed by cluster, tabs, CR LF, a long word, blank lines.
std::u32string mixed_text(std::size_t at_least) {
  const std::u32string lines[] = {
      U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 123 abc\r\n",
      U"\u0629\u0633\u0631\u062F\u0645 \u0649\u0644\u0639 \u0644\u0627\u0645\t(x)\n",
      U"\u05D0\u05B8\u05D1\u05BC\u05B8 \u05D2\u05B4 e\u0301 45\n",
      U"\n",
      U"a-very-long-word-that-never-fits-in-a-line-of-thirty-characters and more\n",
      U"   \t\n",
  };
  std::u32string text;
  while (text.size() < at_least) {
    for (const auto& line : lines) text += line;
  }
  return text;
}

bool counting_allocations() { return MIRVANE_COUNT_ALLOCATIONS; }

TEST(ConversionCost, LargeTextCostsWorkAndMemoryLinearInItsSize) {
  Settings settings;
  ShaperSlots shapers;
  FakeBidi bidi;
  bidi.record = false;
  auto shaper = std::make_shared<FakeShaper>();
  shaper->record = false;
  shapers.arabic_reshaper_copy_paste.store(shaper);
  settings.auto_line_break = true;
  settings.auto_line_break_spinbox_value.set(LineLength{false, 30, {}});
  const ClipboardConverter converter(converter_settings(settings), shapers, bidi);

  const std::u32string input = mixed_text(1'000'000);
  const std::size_t bytes = input.size() * sizeof(char32_t);
  AllocationMeter meter;
  const std::u32string output = converter.fix_clipboard(input);
  const std::size_t allocated = meter.allocated(), peak = meter.peak();

  ASSERT_TRUE(ClipboardConverter::is_text_visually_reversed(input));
  EXPECT_NE(output, input);  // converted, not returned after an error
  // One shaper call on the whole text; the reorderer sees the whole text once, then each line
  // at most once more.
  EXPECT_EQ(shaper->call_count.load(), 1u);
  EXPECT_LE(shaper->characters.load(), input.size());
  EXPECT_LE(bidi.characters.load(), 2 * input.size() + input.size() / 4);
  if (counting_allocations()) {
    // A copy of the text per step, with room to grow: well under 16 copies. Rebuilding the text
    // at each line or each word would allocate thousands of copies.
    EXPECT_LE(allocated, 16 * bytes) << "bytes allocated for a text of " << bytes;
    EXPECT_LE(peak, 6 * bytes) << "peak bytes for a text of " << bytes;
  }
}

TEST(ConversionCost, CommandConvertsPieceByPieceWithinFewTimesTheInput) {
  Settings settings;
  ShaperSlots shapers;
  FakeBidi bidi;
  bidi.record = false;
  auto shaper = std::make_shared<FakeShaper>();
  shaper->record = false;
  shapers.arabic_reshaper_copy_paste.store(shaper);
  settings.auto_line_break = false;
  const ClipboardConverter converter(converter_settings(settings), shapers, bidi);

  const std::string input = u32_to_utf8(mixed_text(4'000'000));
  AllocationMeter meter;
  const std::string output = converter.convert_utf8(input, 4);  // as the command runs it
  const std::size_t peak = meter.peak();

  EXPECT_EQ(utf8_to_u32(output), converter.fix_clipboard(utf8_to_u32(input)));
  EXPECT_GT(shaper->call_count.load(), 10u);  // in pieces, not the text at once
  if (counting_allocations()) {
    // The output (with room for shaped Arabic, which takes more bytes) and a few pieces per
    // thread.
    EXPECT_LE(peak, 3 * input.size()) << "peak bytes for an input of " << input.size();
  }
}

}  // namespace
}  // namespace mirvane

namespace mirvane {
namespace {

// The command with the product's reorderer and shaper on a file of `bytes`, its output counted
// and dropped. Gives the peak of live heap bytes.
std::size_t command_peak(const std::string& text, std::vector<std::string> args, std::size_t& written) {
  testing::TempDir dir;
  const std::string input = (dir / "input.txt").string();
  testing::write_bytes(input, text);
  const UnicodeBidi bidi;
  const ConvertServices services{bidi, {}, std::filesystem::path(MIRVANE_SOURCE_DIR) / "data"};
  written = 0;
  std::string err;
  const ConvertIo io{[](char*, std::size_t) -> std::size_t { return 0; },
                     [&](std::string_view s) { written += s.size(); }, [&](std::string_view s) { err.append(s); }};
  args.push_back(input);
  AllocationMeter meter;
  const int status = run_convert(parse_convert_args(args), services, io);
  const std::size_t peak = meter.peak();
  EXPECT_EQ(status, 0) << err;
  return peak;
}

// Real lines of right-to-left text with numbers, Latin and marks, repeated to `bytes`; no line
// feeds at all for one long line.
std::string real_text(std::size_t bytes, bool one_line) {
  const std::string lines[] = {
      "\xD8\xAA\xD9\x8F\xD8\xB4\xD9\x8A\xD8\xB1 \xD8\xA3\xD9\x86 \xD8\xA7\xD9\x84\xD8\xB9\xD9\x84\xD8\xA7\xD9\x85\xD8\xA9 "
      "\xD8\xA7\xD9\x84\xD8\xA8\xD9\x8A\xD9\x86\xD9\x8A\xD8\xA9 (2) \xD9\x85\xD9\x88\xD8\xB6\xD9\x88\xD8\xB9\xD8\xA9.",
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 123 abc \xD7\x90\xD6\xB8\xD7\x91",
      "\xD8\xA3\xD9\x87\xD9\x84\xD8\xA7 \xD9\x88\xD8\xB3\xD9\x87\xD9\x84\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85 Mirvane 2.0",
  };
  std::string text;
  text.reserve(bytes + 200);
  while (text.size() < bytes) {
    for (const auto& line : lines) text.append(line).push_back(one_line ? ' ' : '\n');
  }
  return text;
}

TEST(ConversionCost, CommandStreamsAFileInMemoryIndependentOfItsSize) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  std::size_t written = 0;
  const std::string text = real_text(10 * 1000 * 1000, false);
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--wrap", "20"}}) {
    const std::size_t peak = command_peak(text, args, written);
    EXPECT_GT(written, text.size());  // converted whole: shaped Arabic takes more bytes
    EXPECT_LE(peak, 8u << 20) << "peak heap bytes for a file of " << text.size();
  }
}

TEST(ConversionCost, CommandHoldsALongLineInAFewTimesItsSize) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  std::size_t written = 0;
  // With a pointed letter the line is reversed by cluster, where it stands.
  const std::string line = real_text(64 << 20, true);
  std::size_t peak = command_peak(line, {}, written);
  EXPECT_GT(written, line.size());
  // The line's bytes, then its characters (4 bytes each) reversed in place.
  EXPECT_LE(peak, 4 * line.size()) << "peak heap bytes for one line of " << line.size();
  std::printf("peak heap for one line of %zu bytes with marks: %.2f times the line\n", line.size(),
              static_cast<double>(peak) / static_cast<double>(line.size()));
  // Without one it goes through the reorderer, which adds a class and a level (a byte each) for
  // each character and emits the line's runs to the output without a second copy of it.
  std::string plain = line;
  for (std::size_t at = plain.find("\xD6\xB8"); at != std::string::npos; at = plain.find("\xD6\xB8", at)) plain.replace(at, 2, "  ");
  peak = command_peak(plain, {}, written);
  EXPECT_LE(peak, 4 * plain.size()) << "peak heap bytes for one line of " << plain.size();
  std::printf("peak heap for one line of %zu bytes without marks: %.2f times the line\n", plain.size(),
              static_cast<double>(peak) / static_cast<double>(plain.size()));
  // Wrapped, the line is wrapped where it stands and each of its output lines ordered alone.
  peak = command_peak(plain, {"--wrap", "40"}, written);
  EXPECT_GT(written, plain.size());
  EXPECT_LE(peak, 4 * plain.size()) << "peak heap bytes for one wrapped line of " << plain.size();
  std::printf("peak heap for one line of %zu bytes, wrapped: %.2f times the line\n", plain.size(),
              static_cast<double>(peak) / static_cast<double>(plain.size()));
}

// A line the conversion leaves as it is goes out as its bytes; one of right-to-left letters
// stored in visual order is put in logical order and written reversed where it stands.
TEST(ConversionCost, CommandHoldsALatinOrAVisualArabicLineInLessThanThreeTimesItsSize) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  std::string latin, arabic;
  while (latin.size() < (64u << 20)) latin += "plain (text) of a long line, ";
  // Teh marbuta and alef maksura first, the article last: each word read from its end.
  while (arabic.size() < (64u << 20)) arabic += "\xD8\xA9\xD9\x85\xD9\x84\xD9\x83\xD9\x84\xD8\xA7 (\xD9\x89\xD9\x84\xD8\xA7\xD8\xB9\xD9\x84\xD8\xA7) ";
  for (const std::string* line : {&latin, &arabic}) {
    std::size_t written = 0;
    const std::size_t peak = command_peak(*line, {}, written);
    EXPECT_GE(written, line->size());
    EXPECT_LE(peak, 3 * line->size()) << "peak heap bytes for one line of " << line->size();
    std::printf("peak heap for one %s line of %zu bytes: %.2f times the line\n", line == &latin ? "Latin" : "Arabic",
                line->size(), static_cast<double>(peak) / static_cast<double>(line->size()));
  }
}

}  // namespace
}  // namespace mirvane

namespace mirvane {
namespace {

// Subtitle cue text with the product's reorderer and Arabic profile.
struct CueRig {
  Settings settings;
  ShaperSlots slots;
  UnicodeBidi bidi;
  std::optional<ClipboardConverter> converter;
  CueRig() {
    ShaperManager manager(settings, slots, std::filesystem::path(MIRVANE_SOURCE_DIR) / "data");
    manager.set_directory_from_settings();
    manager.rebuild_copy_paste();
    converter.emplace(converter_settings(settings), slots, bidi);
  }
  std::string convert(SubtitleFormat format, const std::string& file) const {
    return convert_subtitles(format, file, cue_text_conversion(*converter, false)).bytes;
  }
  // Whether the conversion of `file` written as it goes is `expected`, compared piece by piece
  // and nothing kept; `peak`: the most heap bytes live on the way.
  bool converts_to(SubtitleFormat format, const std::string& file, std::string_view expected, std::size_t& peak) const {
    const CueTextConversion conversion = cue_text_conversion(*converter, false);
    bool same = true;
    AllocationMeter meter;
    convert_subtitles(format, file, conversion, [&](std::string_view piece) {
      same = same && expected.substr(0, piece.size()) == piece;
      expected.remove_prefix(std::min(piece.size(), expected.size()));
    });
    peak = meter.peak();
    return same && expected.empty();
  }
};

constexpr std::string_view kSrtHead = "1\n00:00:01,000 --> 00:00:04,000\n";
constexpr std::string_view kVttHead = "WEBVTT\n\n00:01.000 --> 00:04.000\n";

TEST(ConversionCost, SubtitleCueIsConvertedLineByLine) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  const CueRig rig;
  // Pointed Hebrew with digits and Latin (its conversion as long as the text, so the output is
  // written where it was reserved), spans across lines, a position code and stray signs.
  struct Case {
    SubtitleFormat format;
    std::string_view head, block;
  };
  const Case cases[] = {
      {SubtitleFormat::srt, kSrtHead,
       "{\\an8}\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123 <i>abc \xD7\x90\xD6\xB8\xD7\x91\n"
       "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</i> (x) 2 < 3\n"
       "<b>\xD7\x94\xD7\x99\xD7\x95\xD7\x9D</b> Mirvane 2.0 \xD7\x9B\xD7\x9F\n"},
      {SubtitleFormat::vtt, kVttHead,
       "<v Dan>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D &amp; 123 <i>abc\n"
       "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</i></v> a &amp; b\n"
       "<c.x>\xD7\x94\xD7\x99\xD7\x95\xD7\x9D</c> <00:02.000>\xD7\x9B\xD7\x9F\n"},
  };
  for (const Case& c : cases) {
    const std::string block_out = rig.convert(c.format, std::string(c.head) + std::string(c.block)).substr(c.head.size());
    ASSERT_NE(block_out, c.block);
    // The lines of one cue are converted as each would be alone, with the spans that go on
    // from one to the next: many copies of the block come out as many copies of its output.
    std::string file(c.head), expected(c.head);
    while (file.size() < (4u << 20)) {
      file.append(c.block);
      expected.append(block_out);
    }
    std::size_t peak = 0;
    EXPECT_TRUE(rig.converts_to(c.format, file, expected, peak)) << "a cue of " << file.size() << " bytes changed";
    // Held a line at a time, and written as it goes: nothing of the whole cue is held.
    EXPECT_LE(peak, 256u << 10) << "peak heap bytes for a cue of " << file.size();
  }
}

TEST(ConversionCost, SubtitleCueLineIsHeldInAFewTimesItsSize) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  const CueRig rig;
  std::string line;
  const std::string words = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 123 abc \xD7\x90\xD6\xB8\xD7\x91 ";
  while (line.size() < (8u << 20)) line.append(words);
  line.pop_back();
  // What the conversion of copied text needs for the line alone.
  const std::u32string decoded = utf8_to_u32(line);
  std::size_t copied_peak = 0;
  std::string expected(kSrtHead);
  {
    AllocationMeter meter;
    const std::u32string converted = rig.converter->convert(decoded);
    copied_peak = meter.peak();
    expected.append(u32_to_utf8(converted)).append("\n");
  }
  std::size_t peak = 0;
  EXPECT_TRUE(rig.converts_to(SubtitleFormat::srt, std::string(kSrtHead) + line + "\n", expected, peak));
  // That, the line's characters once more (4 bytes each) and its output: the markup's items
  // (12 bytes a character) are not made for a line without markup.
  const std::size_t bound = copied_peak + 4 * decoded.size() + 2 * line.size();
  EXPECT_LE(peak, bound) << "peak heap bytes for a cue line of " << line.size();
  std::printf("peak heap for a cue line of %zu bytes: %.2f times the line (its conversion as copied text: %.2f)\n",
              line.size(), static_cast<double>(peak) / static_cast<double>(line.size()),
              static_cast<double>(copied_peak) / static_cast<double>(line.size()));
}

// A long line holding markup (tags, references, position codes; override blocks in ASS) goes
// through the markup's items rather than the conversion of copied text, and is held in a few
// times its size as well: about what the copied text's conversion of its letters needs, and the
// line again a few times over.
TEST(ConversionCost, SubtitleLineWithMarkupIsHeldInAFewTimesItsSize) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  const CueRig rig;
  const std::string words = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 123 abc \xD7\x90\xD6\xB8\xD7\x91 ";
  struct Case {
    SubtitleFormat format;
    std::string_view head, tail;
    std::string piece;  // repeated to make the line
  };
  const Case cases[] = {
      {SubtitleFormat::srt, kSrtHead, "\n", "<i>" + words + "</i>" + words + "<b>x</b> {\\an8}"},
      {SubtitleFormat::vtt, kVttHead, "\n", "<c.x>" + words + "</c>" + words + "&amp; <00:02.000>"},
      {SubtitleFormat::ass, "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                            "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,",
       "\n", words},
  };
  for (const Case& c : cases) {
    std::string line;
    // In ASS each block starts a state that moved text is given again: two blocks in all.
    if (c.format == SubtitleFormat::ass) line = "{\\an8}";
    while (line.size() < (4u << 20)) {
      line.append(c.piece);
      if (c.format == SubtitleFormat::ass && line.size() / (2u << 20) != (line.size() - c.piece.size()) / (2u << 20)) {
        line.append("{\\i1}");
      }
    }
    const std::string file = std::string(c.head) + line + std::string(c.tail);
    // The conversion of copied text for as many letters as the line holds.
    std::string letters;
    while (letters.size() < line.size()) letters.append(words);
    const std::u32string decoded = utf8_to_u32(letters);
    std::size_t copied_peak = 0;
    {
      AllocationMeter meter;
      const std::u32string converted = rig.converter->convert(decoded);
      copied_peak = meter.peak();
    }
    const std::string expected = rig.convert(c.format, file);
    ASSERT_NE(expected, file);
    std::size_t peak = 0;
    EXPECT_TRUE(rig.converts_to(c.format, file, expected, peak));
    EXPECT_LE(peak, copied_peak + 6 * line.size()) << "peak heap bytes for a line with markup of " << line.size();
    std::printf("peak heap for a line with markup of %zu bytes: %.2f times the line (copied text: %.2f)\n", line.size(),
                static_cast<double>(peak) / static_cast<double>(line.size()),
                static_cast<double>(copied_peak) / static_cast<double>(line.size()));
  }
}

// Lines on the fast paths (passed through, reversed, reordered alone) reuse the buffers of their
// piece: what the conversion allocates is the output and a few pieces' buffers, however many
// lines there are.
TEST(ConversionCost, LinesOnTheFastPathsAllocateNothingEach) {
  if (!counting_allocations()) GTEST_SKIP() << "allocations are not counted under the sanitizers";
  Settings settings;
  ShaperSlots shapers;
  shapers.arabic_reshaper_copy_paste.store(
      load_arabic_shaper(std::filesystem::path(MIRVANE_SOURCE_DIR) / "data/aconfig/copy-paste-config.ini"));
  const UnicodeBidi bidi;
  const ClipboardConverter converter(converter_settings(settings), shapers, bidi);
  const std::string lines[] = {
      "plain Latin text, 12 (ok)\n",
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D (\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D)\n",
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 Mirvane 2.0\r\n",
  };
  std::string text;
  while (text.size() < 4'000'000) {
    for (const auto& line : lines) text += line;
  }
  const std::size_t line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  AllocationMeter meter;
  const std::string output = converter.convert_utf8(text, 1);
  const std::size_t allocated = meter.allocated();
  EXPECT_GT(output.size(), text.size());  // converted: shaped Arabic takes more bytes
  // The output's reserve (one and a half times the input) and a megabyte of buffers; one
  // allocation of 16 bytes a line alone would pass that by far.
  EXPECT_LE(allocated, text.size() + text.size() / 2 + (1u << 20))
      << "bytes allocated for " << line_count << " lines of " << text.size() << " bytes";
}

}  // namespace
}  // namespace mirvane
