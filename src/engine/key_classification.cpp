#include "engine/key_classification.h"

#include <algorithm>

#include "base/logging.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

// Both ends belong to the range, so a single character is written with first equal to last.
struct Range {
  char32_t first, last;
};

// Arabic-script ranges; the Arabic comma U+060C and semicolon U+061B are left out on purpose, so
// they fall through to the special-character test.
constexpr Range kArabicScript[] = {
    {0x0600, 0x060B},   {0x060D, 0x061A},   {0x061C, 0x06FF},   {0x0750, 0x077F},
    {0x08A0, 0x08FF},   {0xFB50, 0xFDFF},   {0xFE70, 0xFEFF},   {0x10E60, 0x10E7F},
    {0x1EC79, 0x1ECBF}, {0x1ED00, 0x1ED4F}, {0x1EE00, 0x1EEFF},
};

// Built-in special characters, used while no list file is loaded.
constexpr Range kBuiltinSpecial[] = {
    {33, 38}, {40, 47}, {58, 64}, {91, 95}, {123, 126}, {215, 215}, {247, 247}, {8216, 8216},
};

bool in_ranges(char32_t c, const Range* begin, const Range* end) {
  return std::any_of(begin, end, [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Decodes one code point at `pos`, advancing it; a bad byte gives U+FFFD and advances by one.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  // Reads without a bounds check, so pos must be below s.size(); the loop in key_chars ensures it.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++pos;
    // 0x80 to 0xC1 start no valid sequence: they are continuation bytes or would encode ASCII in
    // two bytes. They fall to the last branch.
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      // Skips the lead byte only, so the byte that broke the sequence is decoded afresh and a
      // valid character there is not lost.
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: for lam, D9 84, the lead leaves 0x19, shifted to
    // 0x640, and 0x04 completes U+0644.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += len;
  return cp;
}

}  // namespace

KeyChars key_chars(std::string_view name) {
  KeyChars k;
  std::size_t pos = 0;
  // Stops at three, as callers only tell one, two and more apart: "backspace" gives count 3 with
  // 'b' and 'a'. An empty name gives count 0.
  while (pos < name.size() && k.count < 3) {
    const char32_t c = next_code_point(name, pos);
    if (k.count == 0) k.first = c;
    if (k.count == 1) k.second = c;
    ++k.count;
  }
  return k;
}

KeyChars key_chars(const KeyEvent& key) {
  if (key.count > 0) return {key.count, key.chars[0], key.chars[1]};
  return key_chars(key_word(key.key));
}

bool is_digit_char(char32_t c) { return ucd::is_decimal_digit(c) || ucd::is_white_space(c); }

bool is_bracket_char(char32_t c) {
  return c == '<' || c == '>' || c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')';
}

bool is_thaana_char(char32_t c) { return c >= 0x0780 && c <= 0x07B1; }

bool is_hebrew_char(char32_t c) { return c >= 0x0590 && c <= 0x05FF; }

bool is_arabic_script_char(char32_t c) {
  return in_ranges(c, std::begin(kArabicScript), std::end(kArabicScript));
}

bool is_right_to_left_char(char32_t c) {
  return is_hebrew_char(c) || is_thaana_char(c) || is_arabic_script_char(c);
}

bool is_special_char(char32_t c, const std::optional<std::vector<char32_t>>& list) {
  if (list) return std::find(list->begin(), list->end(), c) != list->end();
  // The apostrophe (39) and the backtick (96) fall in gaps between the built-in ranges, so neither
  // is special without a list.
  return in_ranges(c, std::begin(kBuiltinSpecial), std::end(kBuiltinSpecial));
}

char32_t mirror_bracket(char32_t c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    default: return c;
  }
}

bool is_ligature_alef(char32_t c) { return c == kAlef || c == 0x0622 || c == 0x0623 || c == 0x0625; }

bool is_lam_alef_ligature(char32_t c) { return c >= 0xFEF5 && c <= 0xFEFC; }

bool arabic_key_to_interact(const KeyEvent& key) {
  const KeyChars k = key_chars(key);
  return k.count == 1 && is_arabic_script_char(k.first);
}

bool special_char_to_interact(const KeyEvent& key, const std::optional<std::vector<char32_t>>& list) {
  const KeyChars k = key_chars(key);
  if (k.count != 1) {
    if (!list) log_warning("special character test: the key name is not a single character");
    return false;
  }
  return is_special_char(k.first, list);
}

std::string replace_brackets(std::string_view text_input) {
  // Brackets are ASCII, so mapping bytes leaves every other UTF-8 sequence intact.
  std::string out(text_input);
  // Bytes from 0x80 up match no bracket and come back unchanged; "(a]" becomes ")a[".
  for (char& ch : out) ch = static_cast<char>(mirror_bracket(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace mirvane
