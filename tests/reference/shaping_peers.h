#pragma once

#include <fribidi/fribidi.h>
#include <unicode/ushape.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::testing {

// FriBidi's Arabic shaping of a text taken as one right-to-left run: joining types, joining
// (R1-R7), presentation forms and mandatory ligatures. The ligature leaves FRIBIDI_CHAR_FILL
// where its second letter was; that is removed, as every caller would.
inline std::u32string fribidi_shape(std::u32string_view text) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> str(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiJoiningType> joining(text.size());
  std::vector<FriBidiArabicProp> props(text.size());
  std::vector<FriBidiLevel> levels(text.size(), 1);
  fribidi_get_bidi_types(str.data(), n, types.data());
  fribidi_get_joining_types(str.data(), n, joining.data());
  for (std::size_t i = 0; i < text.size(); ++i) props[i] = joining[i];
  fribidi_join_arabic(types.data(), n, levels.data(), props.data());
  fribidi_shape_arabic(FRIBIDI_FLAGS_ARABIC, levels.data(), n, props.data(), str.data());
  std::u32string out;
  out.reserve(text.size());
  for (FriBidiChar c : str)
    if (c != FRIBIDI_CHAR_FILL) out.push_back(static_cast<char32_t>(c));
  return out;
}

// ICU's u_shapeArabic: letters shaped, logical order, lam-alef ligatures shrinking the text.
// Texts are BMP here, so UTF-16 is one unit per character.
inline std::u32string icu_shape(std::u32string_view text) {
  std::u16string in(text.begin(), text.end());
  std::u16string out(in.size() + 1, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  int32_t n = u_shapeArabic(reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                            reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK,
                            &error);
  if (U_FAILURE(error)) throw std::runtime_error(std::string("u_shapeArabic: ") + u_errorName(error));
  return std::u32string(out.begin(), out.begin() + n);
}

}  // namespace mirvane::testing
