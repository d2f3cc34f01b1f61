#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mirvane::testing {

// "U+0628 U+FE91": readable code points for failure messages.
inline std::string code_points(std::u32string_view text) {
  std::string out;
  char buf[16];
  for (char32_t c : text) {
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace mirvane::testing
