/*
 * Checks lower-casing of single code points against the Unicode data file, then of whole strings
 * by example. The first test builds a table from the file and walks the code space, stopping after
 * ten failures; a code point without an entry must map to itself.
 */
#include "settings/lower_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace mirvane {
namespace {

// The simple lower-case mapping of every code point against UnicodeData.txt.
TEST(LowerCaseTest, SimpleMappingMatchesTheUnicodeCharacterDatabase) {
  std::ifstream in(std::string(MIRVANE_UNICODE_DIR) + "/UnicodeData.txt");
  ASSERT_TRUE(in) << "UnicodeData.txt not found in " << MIRVANE_UNICODE_DIR;
  std::map<char32_t, char32_t> expected;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t field = 0, start = 0;
    std::string code, lower;
    // Runs one step past the last character so that the final field is closed too. Fields count
    // from 0: for the letter A, field 0 is 0041 and field 13 is 0061.
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] != ';') continue;
      if (field == 0) code = line.substr(start, i - start);
      if (field == 13) lower = line.substr(start, i - start);
      ++field;
      start = i + 1;
    }
    if (!lower.empty()) expected[static_cast<char32_t>(std::stoul(code, nullptr, 16))] = static_cast<char32_t>(std::stoul(lower, nullptr, 16));
  }
  ASSERT_GT(expected.size(), 1000u);
  int failures = 0;
  for (char32_t c = 0; c <= 0x10FFFF && failures < 10; ++c) {
    const auto it = expected.find(c);
    const char32_t want = it == expected.end() ? c : it->second;
    if (to_lower_simple(c) != want) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": expected U+" << static_cast<unsigned>(want)
                    << ", got U+" << static_cast<unsigned>(to_lower_simple(c));
      ++failures;
    }
  }
}

TEST(LowerCaseTest, DottedCapitalIBecomesIWithCombiningDot) {
  // One code point becomes two here, which to_lower_simple cannot return.
  EXPECT_EQ(to_lower_case(U"\u0130STANBUL"), U"i\u0307stanbul");
  EXPECT_EQ(to_lower_case_utf8("Adobe \xd0\x9f"), "adobe \xd0\xbf");
}

}  // namespace
}  // namespace mirvane
