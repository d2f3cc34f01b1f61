#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_event.h"
#include "text/arabic_letters.h"

namespace mirvane {

// The code points of a key name, without allocating: how many there are (3 stands for three or
// more) and the first two. Invalid UTF-8 counts as U+FFFD per bad byte.
struct KeyChars {
  int count = 0;
  char32_t first = 0;
  char32_t second = 0;
};
KeyChars key_chars(std::string_view name);
// The characters of a key-down. A key with a word counts by the word's letters, as it did when
// keys were named by it: "up" and "f5" count as two, "left" as three or more.
KeyChars key_chars(const KeyEvent& key);

// The handler's tests on one character, in the order the handler asks them.
bool is_digit_char(char32_t c);    // Unicode decimal digit or white space
bool is_bracket_char(char32_t c);  // one of ()[]{}<>
bool is_thaana_char(char32_t c);   // U+0780-U+07B1
bool is_hebrew_char(char32_t c);   // the Hebrew block, letters and points alike
bool is_arabic_script_char(char32_t c);
bool is_right_to_left_char(char32_t c);  // Hebrew, Thaana or Arabic script
// With the list present (even empty) only its code points are special; absent, the built-in
// ranges decide.
bool is_special_char(char32_t c, const std::optional<std::vector<char32_t>>& list);
// The bracket's mirror, or c itself.
char32_t mirror_bracket(char32_t c);
// Alef, or alef with madda, hamza above or hamza below: lam followed by any of them forms a
// lam-alef ligature.
bool is_ligature_alef(char32_t c);
// U+FEF5-U+FEFC, the lam-alef ligatures.
bool is_lam_alef_ligature(char32_t c);

// True when the key's single character lies in an Arabic-script range.
bool arabic_key_to_interact(const KeyEvent& key);
// True when the key's single character is special (see is_special_char); a name that is
// not one character is logged and is not special.
bool special_char_to_interact(const KeyEvent& key, const std::optional<std::vector<char32_t>>& list);
// Each bracket replaced by its mirror; UTF-8 in and out.
std::string replace_brackets(std::string_view text_input);

}  // namespace mirvane
