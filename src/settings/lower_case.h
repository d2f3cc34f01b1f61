#pragma once

#include <string>
#include <string_view>

namespace mirvane {

// Unicode lower-case mapping: the simple mapping of every code point, plus the one unconditional
// full mapping (U+0130 becomes "i" and U+0307). The context- and language-dependent rules
// (final sigma, Lithuanian, Turkish) are not applied. Used for application list entries and the
// window titles they are matched against, so both sides fold alike.
char32_t to_lower_simple(char32_t c);
std::u32string to_lower_case(std::u32string_view text);
// UTF-8 in and out; invalid sequences become U+FFFD.
std::string to_lower_case_utf8(std::string_view text);

}  // namespace mirvane
