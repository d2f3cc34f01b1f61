#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "text/arabic_letters.h"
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

  // Shaping a character at a time, for a caller that decodes and classifies in the same pass:
  // what reshape_to writes, written to `out` as the characters come. A letter's form waits for
  // the next character that is not a mark, so its place is filled in later. `Out` has:
  //   size(), and text() (what is written so far);
  //   put(c), appending c;
  //   slot(), appending a place to fill in, and giving its index;
  //   set(i, c), filling in place i;
  //   insert(i, c), moving what follows i up one place first.
  template <typename Out>
  class Stream;

 private:
  // One byte per code point below kFlagsEnd: the joining type as this profile shapes it (U for a
  // letter it does not shape, reduced to the sides the letter has forms for) and the flags below.
  static constexpr std::uint8_t kTypeMask = 0x07;
  static constexpr std::uint8_t kShaped = 0x08;    // written as one of its forms, not as itself
  static constexpr std::uint8_t kDrop = 0x10;      // left out (still joins or breaks by its type)
  static constexpr std::uint8_t kComposes = 0x20;  // may take a following U+0653..U+0655
  static constexpr std::uint8_t kJoinsNext = 0x40;  // of the type: D, L or C
  static constexpr std::uint8_t kJoinsPrev = 0x80;  // of the type: D, R or C
  static constexpr char32_t kFlagsEnd = 0x0900;
  static constexpr char32_t kFormsFirst = 0x0600;

  std::uint8_t flags(char32_t c) const {
    if (c < kFlagsEnd) return flags_[c];
    return flags_beyond(c);
  }
  std::uint8_t flags_beyond(char32_t c) const;
  static ucd::JoiningType type_of(std::uint8_t f) { return static_cast<ucd::JoiningType>(f & kTypeMask); }
  // The type bits and the sides it joins on.
  static constexpr std::uint8_t joining_bits(ucd::JoiningType t) {
    using JT = ucd::JoiningType;
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(t) |
                                     (t == JT::D || t == JT::L || t == JT::C ? kJoinsNext : 0) |
                                     (t == JT::D || t == JT::R || t == JT::C ? kJoinsPrev : 0));
  }
  // The precomposed letter for a letter followed by a combining maddah or hamza; 0 for none.
  static char32_t composed(char32_t base, char32_t mark);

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

template <typename Out>
class ProfileShaper::Stream {
 public:
  Stream(const ProfileShaper& shaper, Out& out) : s_(shaper), out_(out) {}

  // Whether add must see the next character even when the shaper leaves it alone: a letter (or
  // a letter that may compose with a mark) waits for it.
  [[gnu::always_inline]] bool busy() const { return busy_; }
  // A caller that writes a character itself (one add would put unchanged) when not busy() gives
  // the same result.
  [[gnu::always_inline]] void add(char32_t c) {
    if (held_ != 0) {
      const char32_t held = held_;
      held_ = 0;
      busy_ = pending_;
      if (c >= 0x0653 && c <= 0x0655) {
        if (const char32_t k = composed(held, c)) {
          const std::uint8_t kf = s_.flags(k);
          if (kf & kShaped) {
            item(k, kf);
            return;
          }
        }
      }
      item(held, s_.flags(held));
    }
    const std::uint8_t f = s_.flags(c);
    if ((f & kComposes) && s_.compose_hamza_) {
      held_ = c;
      busy_ = true;
      return;
    }
    item(c, f);
  }
  // The end of the text.
  [[gnu::always_inline]] void finish() {
    if (held_ != 0) {
      const char32_t held = held_;
      held_ = 0;
      item(held, s_.flags(held));
    }
    if (pending_) resolve(0, joining_bits(ucd::JoiningType::U));
    busy_ = false;
  }

 private:
  using JT = ucd::JoiningType;

  // One character, or a letter composed with its mark, with its flags.
  [[gnu::always_inline]] void item(char32_t code, std::uint8_t f) {
    const JT type = type_of(f);
    if (type == JT::T) {
      marks_after_ = true;  // read only while a letter waits
      if (!(f & kDrop)) out_.put(code);
      return;
    }
    if (pending_ && resolve(code, f)) return;
    if (!(f & kShaped)) {
      if (!(f & kDrop)) out_.put(code);
      prev_joins_ = (f & kJoinsNext) != 0;
      plain_from_ = out_.size();
      return;
    }
    // What was put since the last letter or unshaped character (by add or by the caller) holds
    // the predecessor: its last character that is not a mark.
    const char32_t* const text = out_.text();
    for (std::size_t k = out_.size(); k > plain_from_;) {
      const std::uint8_t before = s_.flags(text[--k]);
      if (type_of(before) != JT::T) {
        prev_joins_ = (before & kJoinsNext) != 0;
        break;
      }
    }
    pending_ = busy_ = true;
    code_ = code;
    f_ = f;
    joins_prev_ = (f & kJoinsPrev) && prev_joins_;
    marks_after_ = false;
    slot_ = out_.slot();
  }

  // The waiting letter's form, now that `code` follows it; whether the two became a ligature.
  [[gnu::always_inline]] bool resolve(char32_t code, std::uint8_t f) {
    pending_ = false;
    busy_ = held_ != 0;
    if (code_ == kLam && s_.lam_alef_ligatures_ && (f & kShaped) && (s_.lam_alef_across_marks_ || !marks_after_)) {
      const ucd::ArabicForms lig = code >= kLamAlefFirst && code < kLamAlefFirst + s_.lam_alef_.size()
                                       ? s_.lam_alef_[code - kLamAlefFirst]
                                       : ucd::ArabicForms{};
      if (lig.isolated != 0) {
        out_.set(slot_, joins_prev_ ? lig.final : lig.isolated);
        prev_joins_ = false;  // the alef's left side
        plain_from_ = out_.size();
        return true;
      }
    }
    const bool joins_next = (f_ & kJoinsNext) && (f & kJoinsPrev);
    const ShapedForm form = joins_prev_ ? (joins_next ? ShapedForm::Medial : ShapedForm::Final)
                                        : (joins_next ? ShapedForm::Initial : ShapedForm::Isolated);
    const auto at = static_cast<std::size_t>(form);
    out_.set(slot_, s_.forms_[code_ - kFormsFirst][at]);
    if (const char32_t mark = s_.marks_[code_ - kFormsFirst][at]) out_.insert(slot_ + 1, mark);
    prev_joins_ = (f_ & kJoinsNext) != 0;
    plain_from_ = out_.size();
    return false;
  }

  const ProfileShaper& s_;
  Out& out_;
  bool busy_ = false, pending_ = false;
  char32_t held_ = 0;  // a letter that may compose with the next character
  bool prev_joins_ = false;  // whether the character before plain_from_ joins its successor
  std::size_t plain_from_ = 0;
  // The waiting letter: its code, flags, whether it joins its predecessor, whether marks have
  // come after it, and its place.
  char32_t code_ = 0;
  std::uint8_t f_ = 0;
  bool joins_prev_ = false, marks_after_ = false;
  std::size_t slot_ = 0;
};

// The default shaper factory: a ProfileShaper from the profile at an absolute path.
std::shared_ptr<const ArabicShaper> load_arabic_shaper(const std::filesystem::path& profile_path);

}  // namespace mirvane
