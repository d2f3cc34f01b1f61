#include "text/arabic_shaper.h"

#include <algorithm>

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
// glyph of the same shape (the final form of AE is that of heh), which widens the type again.
// Replacing a letter by a look-alike that lacks its distinguishing mark (lam for U+06B5) would
// change the word, so the tables never do that on their own.

namespace {

using JT = ucd::JoiningType;

constexpr char32_t kLam = 0x0644;
constexpr char32_t kTatweel = 0x0640;
constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;

bool joins_on_left(JT t) { return t == JT::D || t == JT::L || t == JT::C; }
bool joins_on_right(JT t) { return t == JT::D || t == JT::R || t == JT::C; }

// Harakat and the other Arabic combining marks that `harakat = drop` removes. Maddah and hamza
// above or below (U+0653..U+0655) are parts of letters in decomposed text (alef + hamza above is
// U+0623), so they always stay. Marks of the other scripts in U+0700..U+086F (Syriac, Thaana,
// N'Ko, ...) are no harakat.
bool is_haraka(char32_t c) {
  bool arabic_block = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF);
  return arabic_block && ucd::is_mark(c) && !(c >= 0x0653 && c <= 0x0655);
}

// Precomposed letters for a letter followed by a combining maddah or hamza. Heh goal + hamza
// (U+06C2) is left out: it has no presentation forms while heh goal has all four.
char32_t compose(char32_t base, char32_t mark) {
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

std::size_t index(ShapedForm f) { return static_cast<std::size_t>(f); }

}  // namespace

struct ProfileShaper::Item {
  std::size_t pos;
  std::size_t end;  // pos + 1, or pos + 2 for a letter composed with its hamza
  char32_t code;
  const Entry* e;
};

ProfileShaper::ProfileShaper(const std::filesystem::path& profile_path)
    : ProfileShaper(load_shaping_profile(profile_path)) {}

ProfileShaper::ProfileShaper(const ShapingProfile& profile)
    : lam_alef_ligatures_(profile.lam_alef_ligatures), compose_hamza_(profile.compose_hamza) {
  zwj_ = {JT::C, false, !profile.keep_zero_width_joiners, false, {}};
  zwnj_ = {JT::U, false, !profile.keep_zero_width_joiners, false, {}};
  plain_ = {};
  transparent_ = {JT::T, false, false, false, {}};
  join_causing_ = {JT::C, false, false, false, {}};

  for (char32_t i = 0; i < kTableSize; ++i) {
    char32_t c = kTableFirst + i;
    Entry& e = table_[i];
    JT t = ucd::joining_type(c);
    e.composes = compose(c, 0x0654) != 0 || compose(c, 0x0653) != 0;
    if (t == JT::T) {
      e.type = JT::T;
      e.drop = !profile.keep_harakat && is_haraka(c);
    } else if (t == JT::C) {
      e.type = JT::C;
      e.drop = c == kTatweel && !profile.keep_tatweel;
    }
  }

  for (char32_t c : profile.letters) {
    if (c < kTableFirst || c >= kTableFirst + kTableSize) continue;
    Entry& e = table_[c - kTableFirst];
    JT t = ucd::joining_type(c);
    if (t != JT::D && t != JT::R && t != JT::L) continue;
    ucd::ArabicForms f = ucd::arabic_forms(c);
    e.forms = {f.isolated, f.final, f.initial, f.medial};
    for (const auto& s : profile.stand_ins)
      if (s.letter == c) e.forms[index(s.form)] = s.glyph;
    bool fin = e.forms[index(ShapedForm::Final)] != 0;
    bool ini = e.forms[index(ShapedForm::Initial)] != 0;
    bool med = e.forms[index(ShapedForm::Medial)] != 0;
    JT reduced = JT::U;
    if (t == JT::D && fin && ini && med) reduced = JT::D;
    else if ((t == JT::D || t == JT::R) && fin) reduced = JT::R;
    else if ((t == JT::D || t == JT::L) && ini) reduced = JT::L;
    // A letter that joins nothing is written as itself, like hamza and every other letter that
    // never joins.
    if (reduced == JT::U) continue;
    char32_t& iso = e.forms[index(ShapedForm::Isolated)];
    if (iso == 0) iso = c;
    e.type = reduced;
    e.shaped = true;
  }
}

const ProfileShaper::Entry& ProfileShaper::entry(char32_t c) const {
  if (c < 0x80) return plain_;
  if (c - kTableFirst < kTableSize) return table_[c - kTableFirst];
  if (c == kZwj) return zwj_;
  if (c == kZwnj) return zwnj_;
  switch (ucd::joining_type(c)) {
    case JT::T: return transparent_;
    case JT::C: return join_causing_;
    default: return plain_;
  }
}

ProfileShaper::Item ProfileShaper::resolve(std::u32string_view text, std::size_t i) const {
  char32_t c = text[i];
  const Entry& e = entry(c);
  if (compose_hamza_ && e.composes && i + 1 < text.size()) {
    if (char32_t k = compose(c, text[i + 1])) {
      const Entry& ke = entry(k);
      if (ke.shaped) return {i, i + 2, k, &ke};
    }
  }
  return {i, i + 1, c, &e};
}

std::u32string ProfileShaper::reshape(std::u32string_view text) const {
  std::u32string out;
  out.reserve(text.size());
  const std::size_t n = text.size();

  // Walks the non-transparent characters; the transparent ones between `cur` and `next` are
  // written after cur's glyph, in their order.
  auto copy_marks = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      if (!entry(text[k]).drop) out.push_back(text[k]);
  };
  auto skip_marks = [&](std::size_t k) {
    while (k < n && entry(text[k]).type == JT::T) ++k;
    return k;
  };

  std::size_t first = skip_marks(0);
  copy_marks(0, first);
  if (first == n) return out;

  JT prev = JT::U;
  Item cur = resolve(text, first);
  bool cur_consumed = false;
  for (;;) {
    std::size_t next_pos = skip_marks(cur.end);
    bool has_next = next_pos < n;
    Item next = has_next ? resolve(text, next_pos) : Item{n, n, 0, &plain_};
    bool next_consumed = false;

    const Entry& e = *cur.e;
    if (cur_consumed) {
      // The alef of a lam-alef ligature: already written.
    } else if (e.shaped) {
      bool joins_prev = (e.type == JT::D || e.type == JT::R) && joins_on_left(prev);
      ucd::ArabicForms lig{};
      if (cur.code == kLam && lam_alef_ligatures_ && has_next && next.e->shaped)
        lig = ucd::lam_alef_forms(next.code);
      if (lig.isolated != 0) {
        out.push_back(joins_prev ? lig.final : lig.isolated);
        next_consumed = true;
      } else {
        bool joins_next = (e.type == JT::D || e.type == JT::L) && joins_on_right(next.e->type);
        ShapedForm f = joins_prev ? (joins_next ? ShapedForm::Medial : ShapedForm::Final)
                                  : (joins_next ? ShapedForm::Initial : ShapedForm::Isolated);
        out.push_back(e.forms[index(f)]);
      }
    } else if (!e.drop) {
      out.push_back(cur.code);
    }
    prev = e.type;
    copy_marks(cur.end, next_pos);
    if (!has_next) break;
    cur = next;
    cur_consumed = next_consumed;
  }
  return out;
}

std::shared_ptr<const ArabicShaper> load_arabic_shaper(const std::filesystem::path& profile_path) {
  return std::make_shared<const ProfileShaper>(profile_path);
}

}  // namespace mirvane
