#pragma once

#include <string>
#include <string_view>

namespace mirvane {

// Arabic contextual shaping, configured by a profile. Texts are code points in logical order;
// values 0xD800-0xDFFF stand for unpaired surrogates and pass through like any unshaped
// character.
//
// Contract: Arabic-script letters become their contextual presentation forms, chosen from their
// neighbours within the text; a lam followed by an alef may become one ligature character;
// every other character comes out unchanged and in place; whether tashkeel is kept is the
// profile's choice; each call depends only on its argument and the profile; "" gives "".
// Immutable once built, so one instance may be used by several threads.
class ArabicShaper {
 public:
  virtual ~ArabicShaper() = default;
  virtual std::u32string reshape(std::u32string_view text) const = 0;
};

}  // namespace mirvane
