#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "text/arabic_shaper_interface.h"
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
  // reshape(text) written to `out` (room for room_for(text.size()) characters); gives its
  // length. For callers that shape line after line into one buffer.
  std::size_t reshape_to(std::u32string_view text, char32_t* out) const;
  // Never longer than the text, unless a stand-in writes a mark after its glyph.
  std::size_t room_for(std::size_t n) const { return stand_in_marks_ ? 2 * n : n; }

 private:
  // One byte per code point below kFlagsEnd: the joining type as this profile shapes it (U for a
  // letter it does not shape, reduced to the sides the letter has forms for) and the flags below.
  static constexpr std::uint8_t kTypeMask = 0x07;
  static constexpr std::uint8_t kShaped = 0x08;    // written as one of its forms, not as itself
  static constexpr std::uint8_t kDrop = 0x10;      // left out (still joins or breaks by its type)
  static constexpr std::uint8_t kComposes = 0x20;  // may take a following U+0653..U+0655
  static constexpr char32_t kFlagsEnd = 0x0900;
  static constexpr char32_t kFormsFirst = 0x0600;

  std::uint8_t flags(char32_t c) const;
  static ucd::JoiningType type_of(std::uint8_t f) { return static_cast<ucd::JoiningType>(f & kTypeMask); }

  std::array<std::uint8_t, kFlagsEnd> flags_{};
  // Forms of the shaped letters of U+0600..U+08FF, indexed by ShapedForm.
  std::array<std::array<char32_t, 4>, kFlagsEnd - kFormsFirst> forms_{};
  // The mark a stand-in writes after its glyph, by letter and form; 0 for none.
  std::array<std::array<char32_t, 4>, kFlagsEnd - kFormsFirst> marks_{};
  // ucd::lam_alef_forms of the alefs, U+0622..U+0627.
  static constexpr char32_t kLamAlefFirst = 0x0622;
  std::array<ucd::ArabicForms, 6> lam_alef_{};
  bool stand_in_marks_ = false;  // some form writes two characters for one
  std::uint8_t zwj_flags_ = 0, zwnj_flags_ = 0;
  bool lam_alef_ligatures_;
  bool lam_alef_across_marks_;
  bool compose_hamza_;
};

// The default shaper factory: a ProfileShaper from the profile at an absolute path.
std::shared_ptr<const ArabicShaper> load_arabic_shaper(const std::filesystem::path& profile_path);

}  // namespace mirvane
