/*
 * Holds the chunked decoder and the inline encoder to the whole-text functions, which serve as the
 * reference for both. The decoder has to agree on the offset of the first ill-formed sequence and,
 * for well-formed text, on the characters too.
 */
#include "text/utf8_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf.h"
#include "text/utf8_codec.h"
#include "text/utf8_edge_cases.h"

namespace mirvane {
namespace {

// Decodes `text` in chunks of `size` bytes (0: two chunks cut at `cut`).
std::optional<std::size_t> decode_in_chunks(const std::string& text, std::size_t size, std::size_t cut,
                                            std::u32string& out) {
  Utf8StreamDecoder decoder;
  const auto on_char = [&](char32_t c) { out.push_back(c); };
  if (size == 0) {
    decoder.decode(std::string_view(text).substr(0, cut), on_char);
    decoder.decode(std::string_view(text).substr(cut), on_char);
  } else {
    for (std::size_t at = 0; at < text.size(); at += size) decoder.decode(std::string_view(text).substr(at, size), on_char);
  }
  // A sequence cut short by the end of the text, such as a lone C2, shows as ill-formed only once
  // no more bytes can come, so the result is taken here.
  return decoder.finish();
}

TEST(Utf8StreamDecoder, FindsWhatTheWholeTextCheckFindsWhereverTheTextIsCut) {

  for (const std::string& bytes : testing::utf8_edge_cases()) {
    // The prefixes move the sequence off offset 0, by 3 bytes or by one two-byte character;
    // doubling it puts a lead byte right after a cut sequence.
    for (const std::string& text : {"ab " + bytes + " cd", bytes, "\xD8\xA9" + bytes + bytes}) {
      const auto expected = find_invalid_utf8(text);
      for (std::size_t size = 0; size <= 3; ++size) {
        // Size 0 tries each cut from 0 to text.size(), so either chunk may be empty; sizes 1 to 3
        // ignore `cut` and run once.
        for (std::size_t cut = 0; cut <= (size == 0 ? text.size() : 0); ++cut) {
          std::u32string out;
          EXPECT_EQ(decode_in_chunks(text, size, cut, out), expected)
              << ::testing::PrintToString(text) << " size " << size << " cut " << cut;
          if (!expected) { EXPECT_EQ(out, utf8_to_u32(text)) << ::testing::PrintToString(text); }
        }
      }
    }
  }
}

// The conversion's inline writer gives what u32_to_utf8 gives, at each length's edges, for
// unpaired surrogates and for values beyond U+10FFFF.
TEST(Utf8Codec, EncodesEachCharacterAsTheTextConversionDoes) {
  for (const char32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xDFFFu, 0xFFFFu, 0x10000u, 0x10FFFFu, 0x110000u,
                           0xFFFFFFFFu}) {
    unsigned char bytes[4];
    const unsigned char* const end = utf8::encode(c, bytes);
    // The bytes have no terminator, so the length comes from `end`: 1 for U+007F, 4 for U+10FFFF.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)),
              u32_to_utf8(std::u32string(1, c)))
        << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace mirvane
