#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/arabic_shaper.h"
#include "text/arabic_shaper_profile.h"
#include "text/ucd.h"

namespace mirvane {

// Our ArabicShaper: contextual forms from Unicode's Joining_Type and presentation forms, with the
// options of a shaping profile. The profile is compiled at construction into one table entry per
// code point of U+0600..U+08FF, so reshape is a single pass of table lookups; the object never
// changes afterwards and may be used from any thread.
class ProfileShaper final : public ArabicShaper {
 public:
  explicit ProfileShaper(const ShapingProfile& profile);
  // Loads the profile at `profile_path`; throws ShapingProfileError naming the file (and the line
  // for a bad line) when it is missing or invalid.
  explicit ProfileShaper(const std::filesystem::path& profile_path);

  std::u32string reshape(std::u32string_view text) const override;

 private:
  struct Entry {
    // Joining type as this profile shapes it: U for a letter the profile does not shape, and
    // reduced to the sides the letter has forms for (see the .cpp).
    ucd::JoiningType type = ucd::JoiningType::U;
    bool shaped = false;  // written as forms[...] rather than as itself
    bool drop = false;    // left out of the result (it still joins or breaks as its type says)
    bool composes = false;  // may take a following U+0653..U+0655 into a precomposed letter
    std::array<char32_t, 4> forms{};  // indexed by ShapedForm
  };
  struct Item;

  const Entry& entry(char32_t c) const;
  Item resolve(std::u32string_view text, std::size_t i) const;

  static constexpr char32_t kTableFirst = 0x0600;
  static constexpr char32_t kTableSize = 0x0300;
  std::array<Entry, kTableSize> table_{};
  Entry zwj_, zwnj_, plain_, transparent_, join_causing_;
  bool lam_alef_ligatures_;
  bool compose_hamza_;
};

// The default shaper factory: a ProfileShaper from the profile at an absolute path.
std::shared_ptr<const ArabicShaper> load_arabic_shaper(const std::filesystem::path& profile_path);

}  // namespace mirvane
