#pragma once

#include <cstddef>
#include <cstdint>

namespace mirvane::ucd {

// Unicode character data (Unicode 15.0), from tables generated from the Unicode Character
// Database. Every lookup is constant time. Values 0xD800-0xDFFF (unpaired surrogates) and
// values above 0x10FFFF get the defaults of unassigned code points.

enum class BidiClass : std::uint8_t {
  L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON, LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI
};

enum class BracketType : std::uint8_t { None, Open, Close };

enum class JoiningType : std::uint8_t { U, C, D, L, R, T };

// General_Category by its short names; Cn for unassigned code points.
enum class GeneralCategory : std::uint8_t {
  Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po, Sm, Sc, Sk, So, Zs, Zl,
  Zp, Cc, Cf, Cs, Co, Cn
};

BidiClass bidi_class(char32_t c);
// The short name ("L", "AL", ...) of a class; "" for a value outside the enum.
const char* bidi_class_name(BidiClass c);
// bidi_class() of each of text[0..size), written to out[0..size).
void bidi_classes(const char32_t* text, std::size_t size, BidiClass* out);
// Bidi_Mirroring_Glyph, or c itself when it has none. Every character that has one, and every
// bracket, is of class ON (the generator checks it).
char32_t mirror(char32_t c);
BracketType bracket_type(char32_t c);
// Bidi_Paired_Bracket, or c itself when it is not a bracket.
char32_t paired_bracket(char32_t c);

GeneralCategory general_category(char32_t c);
std::uint8_t combining_class(char32_t c);
bool is_white_space(char32_t c);
// General category L* (Lu, Ll, Lt, Lm, Lo).
bool is_letter(char32_t c);
// General category Nd.
bool is_decimal_digit(char32_t c);
// General category Mn or Me or Mc.
bool is_mark(char32_t c);

JoiningType joining_type(char32_t c);
// Joining_Group as an index into joining_group_name(); 0 is No_Joining_Group.
std::uint8_t joining_group(char32_t c);
const char* joining_group_name(std::uint8_t group);

// The Arabic presentation forms that Unicode's compatibility decompositions (<isolated>,
// <final>, <initial>, <medial>) assign to a letter; 0 where it has none.
struct ArabicForms {
  char32_t isolated = 0, final = 0, initial = 0, medial = 0;
};
ArabicForms arabic_forms(char32_t c);
// The lam-alef ligature for lam followed by this alef (from the decompositions of
// U+FEF5..U+FEFC): isolated and final forms only; all 0 for a character that is no such alef.
ArabicForms lam_alef_forms(char32_t alef);

}  // namespace mirvane::ucd
