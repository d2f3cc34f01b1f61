#include "text/reversed_text.h"

#include <array>

#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr char32_t kLam = 0x0644;
constexpr char32_t kAlef = 0x0627;
constexpr std::size_t kArticleWordMinLetters = 4;
constexpr std::size_t kReversedEvidenceNeeded = 3;
constexpr std::size_t kEvidenceRatio = 4;

// Letters that only ever end a word: teh marbuta, alef maksura, yeh barree and yeh barree with
// hamza (Urdu).
bool ends_words_only(char32_t c) { return c == 0x0629 || c == 0x0649 || c == 0x06D2 || c == 0x06D3; }

// The final and initial presentation forms of every Arabic-script letter and lam-alef ligature,
// one bit each over the two presentation-form blocks.
class PresentationForms {
 public:
  PresentationForms() {
    for (char32_t c = 0x0600; c < 0x0900; ++c) {
      const ucd::ArabicForms forms = ucd::arabic_forms(c);
      const ucd::ArabicForms ligature = ucd::lam_alef_forms(c);
      set(final_, forms.final);
      set(final_, ligature.final);
      set(initial_, forms.initial);
    }
  }
  bool is_final(char32_t c) const { return has(final_, c); }
  bool is_initial(char32_t c) const { return has(initial_, c); }

 private:
  static constexpr char32_t kFirst = 0xFB50, kEnd = 0xFF00;
  using Bits = std::array<bool, kEnd - kFirst>;
  static void set(Bits& bits, char32_t c) {
    if (c >= kFirst && c < kEnd) bits[c - kFirst] = true;
  }
  static bool has(const Bits& bits, char32_t c) { return c >= kFirst && c < kEnd && bits[c - kFirst]; }
  Bits final_{}, initial_{};
};

const PresentationForms& presentation_forms() {
  static const PresentationForms forms;
  return forms;
}

// White_Space holds only TAB..CR and the space below U+0080, and nothing above U+3000.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return c <= 0x3000 && ucd::is_white_space(c);
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
  return ucd::is_letter(c);
}

}  // namespace

void ReversedTextEvidence::add(std::u32string_view text) {
  for (char32_t c : text) add_char(c);
}

void ReversedTextEvidence::add_utf8(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (pending_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        pending_ = (pending_ << 6) | (b & 0x3F);
        if (--pending_left_ == 0) add_char(pending_);
        continue;
      }
      pending_left_ = 0;  // a cut sequence: the caller reports it
    }
    if (b < 0x80) {
      add_char(b);
    } else if (b >= 0xC0 && b < 0xE0) {
      pending_ = b & 0x1F;
      pending_left_ = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      pending_ = b & 0x0F;
      pending_left_ = 2;
    } else if (b >= 0xF0 && b < 0xF8) {
      pending_ = b & 0x07;
      pending_left_ = 3;
    }
  }
}

void ReversedTextEvidence::add_char(char32_t c) {
  if (is_white_space(c)) {
    if (letters_ > 0) end_word();
    return;
  }
  if (!is_letter(c)) return;
  if (letters_ == 0) {
    first_ = c;
  } else if (letters_ == 1) {
    second_ = c;
  }
  before_last_ = letters_ > 0 ? last_ : 0;
  last_ = c;
  if (letters_ < kArticleWordMinLetters) ++letters_;
}

void ReversedTextEvidence::end_word() {
  const PresentationForms& forms = presentation_forms();
  if (ends_words_only(first_) || forms.is_final(first_) || forms.is_initial(last_)) ++counts_.reversed_signs;
  if (ends_words_only(last_) || forms.is_final(last_) || forms.is_initial(first_)) ++counts_.logical_signs;
  if (letters_ >= kArticleWordMinLetters) {
    if (before_last_ == kLam && last_ == kAlef) ++counts_.reversed_articles;
    if (first_ == kAlef && second_ == kLam) ++counts_.articles;
  }
  letters_ = 0;
}

void ReversedTextEvidence::finish() {
  if (letters_ > 0) end_word();
  pending_left_ = 0;
}

bool ReversedTextEvidence::verdict() const {
  const std::size_t reversed = counts_.reversed_signs + counts_.reversed_articles;
  const std::size_t logical = counts_.logical_signs + counts_.articles;
  return counts_.reversed_signs > 0 && reversed >= kReversedEvidenceNeeded && reversed >= kEvidenceRatio * logical;
}

bool is_visually_reversed(std::u32string_view text) {
  ReversedTextEvidence evidence;
  evidence.add(text);
  evidence.finish();
  return evidence.verdict();
}

}  // namespace mirvane
