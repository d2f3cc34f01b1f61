#pragma once

#include <string>
#include <vector>

namespace mirvane::testing {

// Byte sequences at the edges of well-formed UTF-8 (Unicode's table 3-7), for decoders held to
// find_invalid_utf8.
inline const std::vector<std::string>& utf8_edge_cases() {
  static const std::vector<std::string> cases = {
      "\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",                       // well formed, at the bounds
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xC2\x7F", "\xE0\x9F\xBF",  // stray, overlong, cut
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xE1\x80", "\xE1\x80\xC0",               // surrogates, cut
      "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xF1\x80\x80",  // out of range
  };
  return cases;
}

}  // namespace mirvane::testing
