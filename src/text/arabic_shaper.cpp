#include "text/arabic_shaper.h"

#include <algorithm>

#include "text/arabic_letters.h"
#include "text/ascii_scan.h"

namespace mirvane {

// Joining follows Unicode's Joining_Type: a letter joins its predecessor when it is D or R and
// the nearest non-transparent character before it is D, L or C, and joins its successor when it
// is D or L and the nearest non-transparent character after it is D, R or C. Marks (type T) are
// skipped when looking for neighbours; ZWJ and tatweel are C (they join both ways), ZWNJ and
// every character the profile does not shape are U (they break joining).
//
// Where Unicode has no presentation form for a letter in some position (U+06B5, U+06CE, U+0695,
// U+06D5 and many Pashto and Sindhi letters), the letter is written as itself, which a
// non-shaping application draws in its isolated shape. So that no neighbour reaches for a
// connection the letter cannot draw, its joining type is reduced to the sides it has forms for:
// a dual-joining letter with an isolated and final form only joins like a right-joining one, one
// without forms joins nothing. A profile's stand-ins fill a missing form with another letter's
// glyph of the same shape (the final form of AE is that of heh), or with a mark after it (heh
// goal's forms and hamza above for U+06C2, its canonical decomposition), which widens the type
// again.
// Replacing a letter by a look-alike that lacks its distinguishing mark (lam for U+06B5) would
// change the word, so the tables never do that on their own.

namespace {

using JT = ucd::JoiningType;
static_assert(static_cast<int>(JT::T) < 8, "a joining type fits the flag byte's type bits");

constexpr char32_t kTatweel = 0x0640;
constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;

// Harakat and the other Arabic combining marks that `harakat = drop` removes. Maddah and hamza
// above or below (U+0653..U+0655) are parts of letters in decomposed text (alef + hamza above is
// U+0623), so they always stay. Marks of the other scripts in U+0700..U+086F (Syriac, Thaana,
// N'Ko, ...) are no harakat.
bool is_haraka(char32_t c) {
  bool arabic_block = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF);
  return arabic_block && ucd::is_mark(c) && !(c >= 0x0653 && c <= 0x0655);
}

std::size_t index(ShapedForm f) { return static_cast<std::size_t>(f); }

}  // namespace

ProfileShaper::ProfileShaper(const std::filesystem::path& profile_path)
    : ProfileShaper(load_shaping_profile(profile_path)) {}

ProfileShaper::ProfileShaper(const ShapingProfile& profile)
    : lam_alef_ligatures_(profile.lam_alef_ligatures),
      lam_alef_across_marks_(profile.lam_alef_across_marks),
      compose_hamza_(profile.compose_hamza) {
  const auto type_bits = [](JT t) { return joining_bits(t); };
  std::uint8_t joiner_drop = profile.keep_zero_width_joiners ? 0 : kDrop;
  zwj_flags_ = type_bits(JT::C) | joiner_drop;
  zwnj_flags_ = type_bits(JT::U) | joiner_drop;

  for (char32_t c = 0; c < kFlagsEnd; ++c) {
    std::uint8_t& f = flags_[c];
    JT t = ucd::joining_type(c);
    if (t == JT::T) {
      f = type_bits(JT::T) | (!profile.keep_harakat && is_haraka(c) ? kDrop : 0);
    } else if (t == JT::C) {
      f = type_bits(JT::C) | (c == kTatweel && !profile.keep_tatweel ? kDrop : 0);
    } else {
      f = type_bits(JT::U);
    }
    if (composed(c, 0x0653) || composed(c, 0x0654)) f |= kComposes;
  }

  for (std::size_t k = 0; k < lam_alef_.size(); ++k) {
    lam_alef_[k] = ucd::lam_alef_forms(static_cast<char32_t>(kLamAlefFirst + k));
  }
  for (char32_t c : profile.letters) {
    if (c < kFormsFirst || c >= kFlagsEnd) continue;
    JT t = ucd::joining_type(c);
    if (t != JT::D && t != JT::R && t != JT::L) continue;
    ucd::ArabicForms uf = ucd::arabic_forms(c);
    std::array<char32_t, 4> forms = {uf.isolated, uf.final, uf.initial, uf.medial};
    std::array<char32_t, 4> marks{};
    for (const auto& si : profile.stand_ins) {
      if (si.letter != c) continue;
      forms[index(si.form)] = si.glyph;
      marks[index(si.form)] = si.mark;
    }
    bool fin = forms[index(ShapedForm::Final)] != 0;
    bool ini = forms[index(ShapedForm::Initial)] != 0;
    bool med = forms[index(ShapedForm::Medial)] != 0;
    JT reduced = JT::U;
    if (t == JT::D && fin && ini && med) reduced = JT::D;
    else if ((t == JT::D || t == JT::R) && fin) reduced = JT::R;
    else if ((t == JT::D || t == JT::L) && ini) reduced = JT::L;
    // A letter that joins nothing is written as itself, like hamza and every other letter that
    // never joins.
    if (reduced == JT::U) continue;
    if (forms[index(ShapedForm::Isolated)] == 0) forms[index(ShapedForm::Isolated)] = c;
    forms_[c - kFormsFirst] = forms;
    marks_[c - kFormsFirst] = marks;
    for (const char32_t m : marks) stand_in_marks_ = stand_in_marks_ || m != 0;
    flags_[c] = static_cast<std::uint8_t>((flags_[c] & kComposes) | type_bits(reduced) | kShaped);
  }
}

// Heh goal + hamza (U+06C2) is left out: it has no presentation forms while heh goal has all
// four.
char32_t ProfileShaper::composed(char32_t base, char32_t mark) {
  switch (base) {
    case 0x0627:  // ALEF
      return mark == 0x0653 ? 0x0622 : mark == 0x0654 ? 0x0623 : mark == 0x0655 ? 0x0625 : 0;
    case 0x0648: return mark == 0x0654 ? 0x0624 : 0;  // WAW
    case 0x064A: return mark == 0x0654 ? 0x0626 : 0;  // YEH
    case 0x06D5: return mark == 0x0654 ? 0x06C0 : 0;  // AE
    case 0x06D2: return mark == 0x0654 ? 0x06D3 : 0;  // YEH BARREE
    default: return 0;
  }
}

std::uint8_t ProfileShaper::flags_beyond(char32_t c) const {
  if (c == kZwj) return zwj_flags_;
  if (c == kZwnj) return zwnj_flags_;
  switch (ucd::joining_type(c)) {
    case JT::T: return joining_bits(JT::T);
    case JT::C: return joining_bits(JT::C);
    default: return joining_bits(JT::U);
  }
}

std::u32string ProfileShaper::reshape(std::u32string_view text) const {
  std::u32string out(room_for(text.size()), U'\0');
  out.resize(reshape_to(text, out.data()));
  return out;
}

namespace {

// reshape_to's output: an array with room enough.
struct ShapedArray {
  char32_t* chars;
  std::size_t n = 0;
  std::size_t size() const { return n; }
  const char32_t* text() const { return chars; }
  void put(char32_t c) { chars[n++] = c; }
  std::size_t slot() { return n++; }
  void set(std::size_t i, char32_t c) { chars[i] = c; }
  void insert(std::size_t i, char32_t c) {
    std::copy_backward(chars + i, chars + n, chars + n + 1);
    chars[i] = c;
    ++n;
  }
};

}  // namespace

std::size_t ProfileShaper::reshape_to(std::u32string_view text, char32_t* out) const {
  const std::size_t n = text.size();
  const char32_t* const s = text.data();
  ShapedArray shaped{out};
  Stream<ShapedArray> stream(*this, shaped);
  for (std::size_t i = 0; i < n;) {
    // Most characters are neither shaped, dropped nor composed: while no letter waits, they
    // are copied in a tight loop.
    if (!stream.busy()) {
      constexpr std::uint8_t kNotPlain = kShaped | kDrop | kComposes;
#if MIRVANE_SSE2
      // Below U+0600 nothing is shaped, dropped or composed: copied four at a time.
      for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Unsigned, as signed after flipping the top bit: any value may come.
        const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i below = _mm_cmplt_epi32(_mm_xor_si128(v, top), _mm_xor_si128(_mm_set1_epi32(kFormsFirst), top));
        if (_mm_movemask_epi8(below) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + shaped.n), v);
        shaped.n += 4;
      }
#endif
      for (char32_t c; i < n && (c = s[i]) < kFlagsEnd && !(flags_[c] & kNotPlain); ++i) shaped.put(c);
      if (i == n) break;
    }
    stream.add(s[i++]);
  }
  stream.finish();
  return shaped.n;
}

std::shared_ptr<const ArabicShaper> load_arabic_shaper(const std::filesystem::path& profile_path) {
  return std::make_shared<const ProfileShaper>(profile_path);
}

}  // namespace mirvane
