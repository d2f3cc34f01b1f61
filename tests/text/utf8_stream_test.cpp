#include "text/utf8_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf.h"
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
  return decoder.finish();
}

TEST(Utf8StreamDecoder, FindsWhatTheWholeTextCheckFindsWhereverTheTextIsCut) {

  for (const std::string& bytes : testing::utf8_edge_cases()) {
    for (const std::string& text : {"ab " + bytes + " cd", bytes, "\xD8\xA9" + bytes + bytes}) {
      const auto expected = find_invalid_utf8(text);
      for (std::size_t size = 0; size <= 3; ++size) {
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

}  // namespace
}  // namespace mirvane
