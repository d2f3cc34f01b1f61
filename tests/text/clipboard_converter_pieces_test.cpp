#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/settings.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/clipboard_converter_fakes.h"
#include "text/clipboard_converter_stream.h"
#include "text/utf.h"
#include "text/utf8_edge_cases.h"

namespace mirvane {
namespace {

using testing::FakeBidi;
using testing::FakeShaper;

// Fails on any text holding a 'Z', so a test can make one piece of many fail.
class FailsOnZ final : public ArabicShaper {
 public:
  // Text without a Z comes back unchanged, so only a call that holds the letter fails, whereas
  // FakeShaper's fail flag makes every call throw.
  std::u32string reshape(std::u32string_view text) const override {
    if (text.find(U'Z') != std::u32string_view::npos) throw std::runtime_error("Z met");
    return std::u32string(text);
  }
};

struct Fixture {
  Settings settings;
  ShaperSlots shapers;
  FakeBidi bidi;
  // Declared last because members initialise in declaration order and this one is built from those
  // above. The constructor's body and one test change the settings afterwards, so they rely on the
  // converter looking the values up later.
  ClipboardConverter converter{converter_settings(settings), shapers, bidi};

  explicit Fixture(std::shared_ptr<const ArabicShaper> shaper = nullptr) {
    if (!shaper) {
      auto fake = std::make_shared<FakeShaper>();
      // The fakes' call lists are plain vectors, which several threads must not append to at once.
      // This has to be set before the shaper is held as a pointer to const.
      fake->record = false;
      shaper = fake;
    }
    bidi.record = false;
    shapers.arabic_reshaper_copy_paste.store(shaper);
    settings.auto_line_break = true;
    settings.auto_line_break_spinbox_value.set(LineLength{false, 20, {}});
  }
};

// Lines of right-to-left words, pointed letters, lam alef and CR LF, about this many bytes.
std::string many_pieces(std::size_t bytes = 1'000'000) {
  std::string text;
  // Whole lines are added until the size is reached, so the text ends in a line feed and
  // overshoots by less than a line. The running number makes each line different: a piece lost,
  // repeated or out of order shows in a comparison.
  for (int i = 0; text.size() < bytes; ++i) {
    text += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D line " + std::to_string(i) + " \xD9\x84\xD8\xA7\xD9\x85 ";
    text += i % 7 == 0 ? "\xD7\x90\xD6\xB8\r\n" : "(x)\n";
  }
  return text;
}

// Batches of short lines, and lines longer than a batch (with and without marks, with lam alef
// everywhere; with a CR, which wrapping turns into a space where the line stands, and with a
// tab, which widens it), for streams that batch this many bytes.
std::string stream_text(std::size_t batch_bytes) {
  const std::string lines = many_pieces(2 * batch_bytes);
  std::string long_line;
  while (long_line.size() < 3 * batch_bytes) long_line += "\xD9\x84\xD8\xA7\xD9\x85 ab (cd) ";
  // The search starts a third of a batch in and the cut falls after a line's first word, so the
  // long line appended to it begins with a batch already partly filled.
  const std::string line_start = lines.substr(0, lines.find(" line ", batch_bytes / 3));  // no line feed at its end
  // The second long line has its mark at the very end, more than three batches after its start, so
  // its earlier parts give no hint of it. The last one has no line feed, so only finish can tell
  // that it is complete.
  return lines + long_line + "\n" + line_start + long_line + "\xD7\x90\xD6\xB8\n" + long_line +
         "\r" + long_line + "\r\n" + long_line + "\t" + long_line + "\n" + long_line;
}

TEST(ConvertUtf8, GivesTheWholeTextsConversionOnAnyNumberOfThreads) {
  Fixture f;
  std::string text = many_pieces();
  // Signs of visual order in the first and the last piece: the whole text counts.
  const std::string teh_marbuta_first = "\xD8\xA9\xD8\xB3\xD8\xB1\xD8\xAF\xD9\x85";
  text = teh_marbuta_first + " " + teh_marbuta_first + " " + text + " " + teh_marbuta_first;
  const std::string whole = u32_to_utf8(f.converter.fix_clipboard(utf8_to_u32(text)));
  for (unsigned threads : {1u, 2u, 4u, 16u}) {
    EXPECT_EQ(f.converter.convert_utf8(text, threads), whole) << threads << " threads";
  }
  EXPECT_EQ(f.converter.convert_utf8("", 4), "");
}

TEST(Utf8StreamConverter, GivesTheWholeTextsConversionInAnyPieces) {
  // Small batches reach every path with a small text: pieces of one byte, pieces cut anywhere
  // (through characters and CR LF), pieces longer than a line; wrapped or not, reversed or not.
  constexpr std::size_t kBatch = 16 * 1024;
  const std::string text = stream_text(kBatch);
  for (const bool wrap : {false, true}) {
    for (const bool reversed : {false, true}) {
      Fixture f;
      // Must come before read_inputs, whose one result serves both the reference and the streams.
      f.settings.auto_line_break = wrap;
      const auto inputs = f.converter.read_inputs();
      std::string whole;
      f.converter.convert_utf8_to(text, reversed, inputs, 1, 0, [&](std::string_view s) { whole.append(s); });
      // With batches of 16384 bytes the pieces are 1, 32751 and 131072 bytes. The middle size
      // falls 17 short of two batches, so its cuts drift against the batch size from write to
      // write.
      for (const std::size_t piece : {std::size_t{1}, 2 * kBatch - 17, 8 * kBatch}) {
        for (const unsigned threads : {1u, 4u}) {
          std::string streamed;
          Utf8StreamConverter stream(
              f.converter, inputs, reversed, [&](std::string_view s) { streamed.append(s); }, threads, kBatch);
          for (std::size_t at = 0; at < text.size(); at += piece) stream.write(std::string_view(text).substr(at, piece));
          stream.finish();
          // EXPECT_EQ would print both texts, hundreds of kilobytes, on a failure.
          EXPECT_TRUE(streamed == whole) << "wrap " << wrap << ", reversed " << reversed << ", pieces of " << piece
                                         << ", " << threads << " threads";
        }
      }
    }
  }
}

TEST(Utf8StreamConverter, GivesTheWholeTextsConversionWithItsOwnBatches) {
  Fixture f;
  const std::string text = stream_text(Utf8StreamConverter::kBatchBytes);
  const auto inputs = f.converter.read_inputs();
  std::string whole;
  f.converter.convert_utf8_to(text, false, inputs, 1, 0, [&](std::string_view s) { whole.append(s); });
  std::string streamed;
  Utf8StreamConverter stream(f.converter, inputs, false, [&](std::string_view s) { streamed.append(s); }, 4);
  for (std::size_t at = 0; at < text.size(); at += 999'983) stream.write(std::string_view(text).substr(at, 999'983));
  stream.finish();
  EXPECT_TRUE(streamed == whole);
  // Its workers held a batch each and two more at most, whatever the length of the text.
  EXPECT_GE(stream.most_in_flight(), 2u);
  EXPECT_LE(stream.most_in_flight(), 4u + 2u);
}

// Lines longer than a batch, with our own reorderer and shaper: a line that converts to itself
// goes out as its bytes, and one reversed whole is reversed where it stands; both, and every
// line just outside them, give what convert gives the whole text.
TEST(Utf8StreamConverter, LongLinesGiveTheWholeTextsConversionWithOurOwnConverter) {
  const char* const bodies[] = {
      "plain (ascii) line",                                        // as its bytes
      "caf\xC3\xA9 [na\xC3\xAFve] ",                                // Latin-1, ends in a space
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D (\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D)! ",   // Hebrew, brackets: reversed
      "\xD8\xA9\xD8\xB3\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x84 [\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8] ",  // lam alef, teh marbuta first
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 12 ",                        // a number: reordered
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc ",                       // Latin: reordered
      "\xD9\x85\xD9\x8E\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ",               // a haraka: by clusters
      "\xD7\xA9\xE2\x80\x8F\xD7\x9C ",                              // RLM
      "ab\tcd ",                                                   // a tab
  };
  constexpr std::size_t kBatch = 4096;
  std::string text;
  for (const char* body : bodies) {
    std::string line;
    while (line.size() < 3 * kBatch) line += body;
    text += line + "\n" + line + "\r\n";
    // Long enough to be shaped in several pieces.
    for (int i = 0; line.size() < 400'000; ++i) line.append(body).append(i % 3 ? "" : " ");
    text += line + "\n";
  }
  text += std::string(3 * kBatch, 'x');  // the last line, with no line feed
  const struct {
    const char* profile;
    bool reversed;
    std::size_t wrap;
  } options[] = {{"copy-paste-config.ini", false, 0},
                 {"tashkeel-copy-paste.ini", false, 0},
                 {"copy-paste-config.ini", true, 0},
                 {"copy-paste-config.ini", false, 40},
                 {"copy-paste-config.ini", true, 12}};
  for (const auto& o : options) {
    Settings settings;
    ShaperSlots slots;
    slots.arabic_reshaper_copy_paste.store(std::make_shared<const ProfileShaper>(
        std::filesystem::path(MIRVANE_SOURCE_DIR) / "data/aconfig" / o.profile));
    UnicodeBidi bidi;
    const ClipboardConverter converter(converter_settings(settings), slots, bidi);
    ClipboardConverter::Inputs inputs = converter.read_inputs();
    inputs.wrap_width = o.wrap;
    const std::string whole = u32_to_utf8(converter.convert(utf8_to_u32(text), o.reversed, inputs));
    std::string streamed;
    Utf8StreamConverter stream(converter, inputs, o.reversed, [&](std::string_view s) { streamed.append(s); }, 1, kBatch);
    for (std::size_t at = 0; at < text.size(); at += 1000) stream.write(std::string_view(text).substr(at, 1000));
    stream.finish();
    EXPECT_TRUE(streamed == whole) << o.profile << ", reversed " << o.reversed << ", wrap " << o.wrap;
  }
}

TEST(Utf8StreamConverter, ReportsTheFirstInvalidByteOfALongLine) {
  Fixture f;
  const std::string pieces = many_pieces();
  const std::string start = pieces.substr(0, pieces.rfind('\n', 1000) + 1);  // whole lines
  std::string line;
  while (line.size() < 2 * Utf8StreamConverter::kBatchBytes) line += "\xD9\x84\xD8\xA7 ab ";
  // A character cut short is reported at its lead byte, not where the next byte breaks it. In the
  // last case the line feed, a and b precede the bad byte, hence the 3.
  const struct {
    const char* name;
    std::string text;
    std::size_t offset;
  } cases[] = {
      {"in the middle", start + line + "\xFF" + line + "\n", start.size() + line.size()},
      {"cut by its line feed", start + line + "\xE2\x82\nab\n", start.size() + line.size()},
      {"cut by the end", start + line + "\xE2\x82", start.size() + line.size()},
      {"in the line after it", start + line + "\nab\xC0\x80\n", start.size() + line.size() + 3},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1} << 16, std::size_t{1} << 22}) {
      Utf8StreamConverter stream(f.converter, f.converter.read_inputs(), false, [](std::string_view) {});
      // Both calls belong inside the try: a character cut by the end of the text is only known to
      // be incomplete at finish.
      try {
        for (std::size_t at = 0; at < c.text.size(); at += piece) stream.write(std::string_view(c.text).substr(at, piece));
        stream.finish();
        ADD_FAILURE() << c.name << ": no error";
      } catch (const InvalidUtf8& e) {
        EXPECT_EQ(e.offset, c.offset) << c.name << ", pieces of " << piece;
      }
    }
  }
}

TEST(ConvertUtf8, ReportsTheFirstInvalidByteOfTheText) {
  Fixture f;
  const std::string text = many_pieces();
  // The first two cases end in a second invalid byte, which another thread may meet sooner; the
  // lower offset must still win. The cut at 900,000 has to fall between characters, or the half
  // character before it would be the first error.
  const struct {
    const char* name;
    std::string text;
    std::size_t offset;
  } cases[] = {
      {"in a late piece", text.substr(0, 900'000) + "\xC3(" + text.substr(900'000) + "\xFF", 900'000},
      {"in the first piece", "ab\xED\xA0\x80" + text + "\xFF", 2},  // an encoded surrogate
      {"cut at the very end", text + "\xE2\x82", text.size()},
  };
  for (const auto& c : cases) {
    for (unsigned threads : {1u, 4u}) {
      try {
        f.converter.convert_utf8(c.text, threads);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const InvalidUtf8& e) {
        EXPECT_EQ(e.offset, c.offset) << c.name << ", " << threads << " threads";
      }
    }
  }
}

TEST(ConvertUtf8, AcceptsExactlyWellFormedUtf8) {
  Fixture f;

  for (const std::string& bytes : testing::utf8_edge_cases()) {
    // The padding puts the sequence at offset 3 and a space after it, so a truncated one is broken
    // by the space rather than by the end of the text.
    const std::string text = "ab " + bytes + " cd";
    const auto expected = find_invalid_utf8(text);
    // Stays empty when nothing is thrown, so one comparison covers both acceptance and the offset.
    std::optional<std::size_t> got;
    try {
      f.converter.convert_utf8(text);
    } catch (const InvalidUtf8& e) {
      got = e.offset;
    }
    EXPECT_EQ(got, expected) << ::testing::PrintToString(bytes);
  }
}

TEST(ConvertUtf8, FailsWholeWhenOnePieceFails) {
  // The shaper may throw on a worker thread; the exception has to reach the caller of convert_utf8
  // for EXPECT_THROW to see it.
  Fixture f(std::make_shared<FailsOnZ>());
  const std::string text = many_pieces();
  for (const std::size_t at : {std::size_t{10}, text.size() / 2, text.size() - 2}) {
    const std::string failing = text.substr(0, at) + "Z" + text.substr(at);
    for (unsigned threads : {1u, 4u}) {
      EXPECT_THROW(f.converter.convert_utf8(failing, threads), std::runtime_error) << at << ", " << threads;
    }
  }
}

}  // namespace
}  // namespace mirvane
