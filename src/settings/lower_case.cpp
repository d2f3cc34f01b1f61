/*
 * Lower-cases text one code point at a time, by arithmetic for ASCII and by binary search in a
 * table of runs for the rest.
 */
#include "settings/lower_case.h"

#include <algorithm>
#include <iterator>

#include "settings/lower_case_table.h"
#include "text/utf.h"

namespace mirvane {

char32_t to_lower_simple(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  using lower_case_table::kRuns;
  // Finds the first run that starts after c, so the run before it is the only candidate; kRuns
  // must stay sorted by first.
  const auto* run = std::upper_bound(std::begin(kRuns), std::end(kRuns), c,
                                     [](char32_t v, const lower_case_table::Run& r) { return v < r.first; });
  if (run == std::begin(kRuns)) return c;
  --run;
  // With first 0x100, step 2 and delta 1, 0x100 becomes 0x101, while 0x101 is off the step and
  // stays.
  if (c > run->last || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

std::u32string to_lower_case(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c == 0x0130) {
      out.push_back(U'i');
      out.push_back(0x0307);
    } else {
      out.push_back(to_lower_simple(c));
    }
  }
  return out;
}

std::string to_lower_case_utf8(std::string_view text) { return u32_to_utf8(to_lower_case(utf8_to_u32(text))); }

}  // namespace mirvane
