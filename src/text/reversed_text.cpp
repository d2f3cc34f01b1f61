#include "text/reversed_text.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

#include "text/ascii_scan.h"

#include "text/arabic_letters.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr std::size_t kArticleWordMinLetters = 4;
constexpr std::size_t kReversedEvidenceNeeded = 3;
constexpr std::size_t kEvidenceRatio = 4;

// Letters that only ever end a word: teh marbuta, alef maksura, yeh barree and yeh barree with
// hamza (Urdu), also in their isolated presentation forms (after a letter that does not join
// them, as in "ﺓﺭ"); their final forms are counted with every final form.
bool ends_words_only(char32_t c) {
  switch (c) {
    case 0x0629: case 0x0649: case 0x06D2: case 0x06D3:
    case 0xFE93: case 0xFEEF: case 0xFBAE: case 0xFBB0:
      return true;
    default:
      return false;
  }
}

// The definite article's alef and lam, as letters or in the forms shaping gives them at a word's
// start (an isolated alef, then an initial lam).
constexpr char32_t kShapedAlef = 0xFE8D, kShapedLam = 0xFEDF;
bool is_article_alef(char32_t c) { return c == kAlef || c == kShapedAlef; }
bool is_article_lam(char32_t c) { return c == kLam || c == kShapedLam; }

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

// White space and letters of the Basic Multilingual Plane, a byte each, taken from the tables
// once: one load per character in the loops below.
enum CharKind : std::uint8_t { kOther, kWhite, kLetter };

class BmpKinds {
 public:
  BmpKinds() {
    for (char32_t c = 0; c < 0x10000; ++c) {
      kinds_[c] = ucd::is_white_space(c) ? kWhite : ucd::is_letter(c) ? kLetter : kOther;
    }
  }
  CharKind kind(char32_t c) const {
    if (c < 0x10000) return static_cast<CharKind>(kinds_[c]);
    return ucd::is_letter(c) ? kLetter : kOther;  // no white space beyond the plane
  }

 private:
  std::array<std::uint8_t, 0x10000> kinds_{};
};

const BmpKinds& bmp_kinds() {
  static const BmpKinds kinds;
  return kinds;
}

}  // namespace

inline void ReversedTextEvidence::step(Word& word, std::uint8_t kind, char32_t c) {
  if (kind == kWhite) {
    if (word.letters > 0) end_word(word);
  } else if (kind == kLetter) {
    word.first = word.letters == 0 ? c : word.first;
    word.second = word.letters == 1 ? c : word.second;
    word.before_last = word.last;
    word.last = c;
    word.letters += word.letters < kArticleWordMinLetters;
  }
}

// The word under way is kept in a local while a piece is read, so that it stays in registers.
void ReversedTextEvidence::add(std::u32string_view text) {
  const BmpKinds& kinds = bmp_kinds();
  Word word = word_;
  for (const char32_t c : text) step(word, kinds.kind(c), c);
  word_ = word;
}

// A run of characters below U+0600: only the words that reach the run's edges can count, as
// every sign and article looks for a letter from U+0600 up. The word under way takes the
// characters before the first ASCII white space and ends there; the words up to the last one
// hold no such letter, so they are not even looked at; the characters after it begin the next
// word.
void ReversedTextEvidence::step_run(Word& word, const unsigned char* p, std::size_t size) {
  const BmpKinds& kinds = bmp_kinds();
  const auto white = [](unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); };
  const unsigned char* const end = p + size;
  const auto take = [&](const unsigned char* from, const unsigned char* to) {
    while (from < to) {
      const char32_t c = Utf8StreamDecoder::next_below_u0600(from);
      step(word, kinds.kind(c), c);
    }
  };
  const unsigned char* first_white = p;
  while (first_white < end && !white(*first_white)) ++first_white;
  take(p, first_white);
  if (first_white == end) return;
  if (word.letters > 0) end_word(word);
  const unsigned char* after_last = end;
  while (!white(after_last[-1])) --after_last;  // stops after first_white at the latest
  take(after_last, end);
}

void ReversedTextEvidence::add_utf8(std::string_view bytes) {
  const BmpKinds& kinds = bmp_kinds();
  Word word = word_;
  decoder_.decode(
      bytes, [&](char32_t c) { step(word, kinds.kind(c), c); },
      [&](const unsigned char* run, std::size_t size) { step_run(word, run, size); });
  word_ = word;
}

void ReversedTextEvidence::add_utf8(std::string_view bytes, unsigned threads) {
  constexpr std::size_t kLeastPart = 64 * 1024;  // smaller parts cost more than they save
  const std::size_t parts = std::min<std::size_t>(threads, bytes.size() / kLeastPart);
  if (parts <= 1) {
    add_utf8(bytes);
    return;
  }
  // Each part but the first starts just after a space or line feed: a word ends there, and a
  // character starts.
  std::vector<std::size_t> starts;
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t from = std::max(k * (bytes.size() / parts), starts.empty() ? 0 : starts.back());
    const std::size_t cut = bytes.find_first_of(" \n", from);
    if (cut == std::string_view::npos || cut + 1 >= bytes.size()) break;
    starts.push_back(cut + 1);
  }
  std::vector<std::string_view> later;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
    later.push_back(bytes.substr(starts[k], end - starts[k]));
  }
  const std::size_t first_end = starts.empty() ? bytes.size() : starts.front();
  std::vector<ReversedTextEvidence> weighed(later.size());
  std::vector<std::thread> pool;
  try {
    for (std::size_t k = 0; k < later.size(); ++k) {
      pool.emplace_back([&weighed, &later, k] { weighed[k].add_utf8(later[k]); });
    }
  } catch (const std::system_error&) {  // no more threads: the rest on this one
    for (std::size_t k = pool.size(); k < later.size(); ++k) weighed[k].add_utf8(later[k]);
  }
  add_utf8(bytes.substr(0, first_end));
  for (std::thread& t : pool) t.join();
  for (const ReversedTextEvidence& part : weighed) continue_with(part);
}

void ReversedTextEvidence::continue_with(const ReversedTextEvidence& later) {
  if (decoder_.failed()) return;  // the evidence stops at the first ill-formed byte
  decoder_.continue_with(later.decoder_);
  counts_.reversed_signs += later.counts_.reversed_signs;
  counts_.logical_signs += later.counts_.logical_signs;
  counts_.reversed_articles += later.counts_.reversed_articles;
  counts_.articles += later.counts_.articles;
  word_ = later.word_;
}

void ReversedTextEvidence::end_word(Word& w) {
  // Every sign and article starts or ends with a letter from U+0600 up.
  if (w.first < 0x0600 && w.last < 0x0600) {
    w = Word{};
    return;
  }
  const PresentationForms& forms = presentation_forms();
  if (ends_words_only(w.first) || forms.is_final(w.first) || forms.is_initial(w.last)) ++counts_.reversed_signs;
  if (ends_words_only(w.last) || forms.is_final(w.last) || forms.is_initial(w.first)) ++counts_.logical_signs;
  if (w.letters >= kArticleWordMinLetters) {
    if (is_article_lam(w.before_last) && is_article_alef(w.last)) ++counts_.reversed_articles;
    if (is_article_alef(w.first) && is_article_lam(w.second)) ++counts_.articles;
  }
  w = Word{};
}

std::optional<std::size_t> ReversedTextEvidence::finish() {
  if (word_.letters > 0) end_word(word_);
  return decoder_.finish();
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
