#include "text/reversed_text.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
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

// How each presentation form of an Arabic-script letter or lam-alef ligature joins, over the two
// presentation-form blocks: to the letter before it in logical order (final and medial forms), to
// the one after it (initial and medial forms), or to neither (isolated forms).
constexpr char32_t kFirstForm = 0xFB50;
enum Joining : std::uint8_t { kForm = 1, kJoinsBefore = 2, kJoinsAfter = 4 };

class PresentationForms {
 public:
  PresentationForms() {
    for (char32_t c = 0x0600; c < 0x0900; ++c) {
      const ucd::ArabicForms forms = ucd::arabic_forms(c);
      const ucd::ArabicForms ligature = ucd::lam_alef_forms(c);
      set(forms.isolated, kForm);
      set(ligature.isolated, kForm);
      set(forms.final, kForm | kJoinsBefore);
      set(ligature.final, kForm | kJoinsBefore);
      set(forms.initial, kForm | kJoinsAfter);
      set(forms.medial, kForm | kJoinsBefore | kJoinsAfter);
    }
  }
  // 0 for a character that is no presentation form of a letter.
  std::uint8_t joining(char32_t c) const { return c >= kFirst && c < kEnd ? joining_[c - kFirst] : 0; }
  bool is_final(char32_t c) const { return joining(c) == (kForm | kJoinsBefore); }
  bool is_initial(char32_t c) const { return joining(c) == (kForm | kJoinsAfter); }

 private:
  static constexpr char32_t kFirst = kFirstForm, kEnd = 0xFF00;
  void set(char32_t c, std::uint8_t joining) {
    if (c >= kFirst && c < kEnd) joining_[c - kFirst] = joining;
  }
  std::array<std::uint8_t, kEnd - kFirst> joining_{};
};

const PresentationForms& presentation_forms() {
  static const PresentationForms forms;
  return forms;
}

// White space, letters and the characters that leave two presentation forms neighbours (marks,
// and the zero width no-break space some programs put after a lam-alef ligature) of the Basic
// Multilingual Plane, a byte each, taken from the tables once: one load per character in the
// loops below.
enum CharKind : std::uint8_t { kOther, kWhite, kLetter, kBetweenForms };

class BmpKinds {
 public:
  BmpKinds() {
    for (char32_t c = 0; c < 0x10000; ++c) {
      kinds_[c] = ucd::is_white_space(c) ? kWhite
                  : ucd::is_letter(c)    ? kLetter
                  : ucd::is_mark(c) || c == 0xFEFF ? kBetweenForms
                                         : kOther;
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

// What a character below U+0800 (where no presentation form lies) weighs as a word's first,
// second, last but one or last letter, a byte each: one load per letter where a whole word is
// weighed at once.
enum EndFlags : std::uint8_t { kIsLetter = 1, kEndsWordsOnly = 2, kIsAlef = 4, kIsLam = 8 };

class BelowU0800Ends {
 public:
  BelowU0800Ends() {
    for (char32_t c = 0; c < kEnd; ++c) {
      if (bmp_kinds().kind(c) != kLetter) continue;
      flags_[c] = static_cast<std::uint8_t>(kIsLetter | (ends_words_only(c) ? kEndsWordsOnly : 0) |
                                            (is_article_alef(c) ? kIsAlef : 0) | (is_article_lam(c) ? kIsLam : 0));
    }
  }
  std::uint8_t flags(char32_t c) const { return flags_[c]; }  // c below U+0800

 private:
  static constexpr char32_t kEnd = 0x0800;
  std::array<std::uint8_t, kEnd> flags_{};
};

const BelowU0800Ends& below_u0800_ends() {
  static const BelowU0800Ends ends;
  return ends;
}

}  // namespace

inline void ReversedTextEvidence::step(Word& word, std::uint8_t kind, char32_t c) {
  if (kind == kWhite) {
    if (word.letters > 0) end_word(word);
    word.joining = 0;
  } else if (kind == kLetter) {
    word.first = word.letters == 0 ? c : word.first;
    word.second = word.letters == 1 ? c : word.second;
    word.before_last = word.last;
    word.last = c;
    word.letters += word.letters < kArticleWordMinLetters;
    const std::uint8_t joining = c >= kFirstForm ? presentation_forms().joining(c) : 0;
    if (joining != 0 && word.joining != 0) {
      // Read from the left, the form before joins after it exactly when this one joins before
      // it; read from the right, the other way round.
      const bool from_left = ((word.joining & kJoinsAfter) != 0) == ((joining & kJoinsBefore) != 0);
      const bool from_right = ((word.joining & kJoinsBefore) != 0) == ((joining & kJoinsAfter) != 0);
      counts_.joins += from_left && !from_right;
      counts_.reversed_joins += from_right && !from_left;
    }
    word.joining = joining;
  } else if (kind == kOther) {
    word.joining = 0;
  }
}

// The word under way is kept in a local while a piece is read, so that it stays in registers.
void ReversedTextEvidence::add(std::u32string_view text) {
  const BmpKinds& kinds = bmp_kinds();
  Word word = word_;
  for (const char32_t c : text) step(word, kinds.kind(c), c);
  word_ = word;
}

// A run of characters below U+0800, of one or two bytes each: no presentation form is among
// them, so a word inside the run (between ASCII white spaces) counts by its first two and last
// two letters alone, and only when it holds a character from U+0600 up (a lead byte from D8), as
// every sign and article looks for a letter there; the others are skipped 16 bytes at a time, or
// all at once when the run holds no such character. The word under way takes the characters
// before the first white space, the characters after the last begin the next word, and a word
// holding a byte C2 (which may lead white space) goes character by character.
void ReversedTextEvidence::step_run(Word& word, const unsigned char* p, std::size_t size, bool from_u0600) {
  const BmpKinds& kinds = bmp_kinds();
  const auto white = [](unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); };
  const auto take = [&](const unsigned char* from, const unsigned char* to) {
    while (from < to) {
      const char32_t c = Utf8StreamDecoder::next_below_u0800(from);
      step(word, kinds.kind(c), c);
    }
  };
  // A marked word, from its start to the white space at `to`.
  const auto weigh = [&](const unsigned char* from, const unsigned char* to, bool c2) {
    if (c2) {
      take(from, to);
      step(word, kWhite, *to);
    } else {
      weigh_word(from, to);
    }
  };
  const unsigned char* const end = p + size;
  const unsigned char* q = p;
  while (q < end && !white(*q)) ++q;
  take(p, q);
  if (q == end) return;
  step(word, kWhite, *q);
  const unsigned char* start = nullptr;  // of a marked word that goes on in the next block
  bool c2 = false;                       // whether it holds C2 so far
  for (q = q + 1; from_u0600 && q < end; q += ascii::kBlock) {
    const std::size_t n = std::min<std::size_t>(ascii::kBlock, static_cast<std::size_t>(end - q));
    if (start == nullptr && !ascii::has_from_d8(q, n)) continue;
    ascii::WordMarks m = ascii::word_marks(q, n);
    const auto up_to = [](unsigned at) { return (1u << at) - 1; };
    const auto forget_up_to = [&m, &up_to](unsigned at) {
      const unsigned later = ~up_to(at + 1);
      m.white &= later;
      m.c2 &= later;
      m.high &= later;
    };
    if (start != nullptr) {
      if (m.white == 0) {
        c2 = c2 || m.c2 != 0;
        continue;
      }
      const unsigned at = static_cast<unsigned>(__builtin_ctz(m.white));
      weigh(start, q + at, c2 || (m.c2 & up_to(at)) != 0);
      start = nullptr;
      c2 = false;
      forget_up_to(at);
    }
    while (m.high != 0) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(m.high));
      const unsigned char* from = q + i;
      bool c2_before = false;
      while (!white(from[-1])) c2_before |= *--from == 0xC2;  // a white space ends every word before
      const unsigned after = m.white & ~up_to(i);
      if (after == 0) {
        start = from;
        c2 = c2_before || (m.c2 & ~up_to(i)) != 0;
        break;
      }
      const unsigned at = static_cast<unsigned>(__builtin_ctz(after));
      weigh(from, q + at, c2_before || (m.c2 & up_to(at) & ~up_to(i)) != 0);
      forget_up_to(at);
    }
  }
  if (start == nullptr) {  // the characters after the last white space begin the next word
    start = end;
    while (!white(start[-1])) --start;
  }
  take(start, end);
}

// A whole word of characters below U+0800, from a word's start to the white space that ends it,
// weighed as step() and end_word() weigh it.
void ReversedTextEvidence::weigh_word(const unsigned char* from, const unsigned char* to) {
  const BelowU0800Ends& ends = below_u0800_ends();
  const auto letter_after = [&](const unsigned char*& q) -> std::uint8_t {
    while (q < to) {
      const std::uint8_t f = ends.flags(Utf8StreamDecoder::next_below_u0800(q));
      if (f != 0) return f;
    }
    return 0;
  };
  const auto letter_before = [&](const unsigned char*& q) -> std::uint8_t {
    while (q > from) {
      char32_t c = *--q;
      if (c >= 0x80) c = (static_cast<char32_t>(*--q & 0x1F) << 6) | (c & 0x3F);
      if (const std::uint8_t f = ends.flags(c); f != 0) return f;
    }
    return 0;
  };
  const unsigned char* after_second = from;
  const std::uint8_t first = letter_after(after_second);
  if (first == 0) return;
  const unsigned char* before_last = to;
  const std::uint8_t last = letter_before(before_last);
  // Only a first or last letter that ends words only or is an alef weighs: most words stop here.
  if (((first | last) & (kEndsWordsOnly | kIsAlef)) == 0) return;
  counts_.reversed_signs += (first & kEndsWordsOnly) != 0;
  counts_.logical_signs += (last & kEndsWordsOnly) != 0;
  if (((first | last) & kIsAlef) == 0) return;
  const std::uint8_t second = letter_after(after_second);
  const std::uint8_t but_last = letter_before(before_last);
  // Its letters number 4 or more when its second letter lies before its last but one.
  if (second == 0 || but_last == 0 || after_second > before_last) return;
  counts_.reversed_articles += (but_last & kIsLam) != 0 && (last & kIsAlef) != 0;
  counts_.articles += (first & kIsAlef) != 0 && (second & kIsLam) != 0;
}

void ReversedTextEvidence::add_utf8(std::string_view bytes) {
  const BmpKinds& kinds = bmp_kinds();
  Word word = word_;
  decoder_.decode(
      bytes, [&](char32_t c) { step(word, kinds.kind(c), c); },
      [&](const unsigned char* run, std::size_t size, bool from_u0600) { step_run(word, run, size, from_u0600); });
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
  counts_.reversed_joins += later.counts_.reversed_joins;
  counts_.joins += later.counts_.joins;
  word_ = later.word_;
}

void ReversedTextEvidence::end_word(Word& w) {
  // Every sign and article starts or ends with a letter from U+0600 up.
  if (w.first < 0x0600 && w.last < 0x0600) {
    w = Word{};
    return;
  }
  bool reversed = ends_words_only(w.first), logical = ends_words_only(w.last);
  if (w.first >= kFirstForm || w.last >= kFirstForm) {
    const PresentationForms& forms = presentation_forms();
    reversed = reversed || forms.is_final(w.first) || forms.is_initial(w.last);
    logical = logical || forms.is_final(w.last) || forms.is_initial(w.first);
  }
  counts_.reversed_signs += reversed;
  counts_.logical_signs += logical;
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
  const std::size_t reversed = counts_.reversed_signs + counts_.reversed_articles + counts_.reversed_joins;
  const std::size_t logical = counts_.logical_signs + counts_.articles + counts_.joins;
  const bool impossible = counts_.reversed_signs > 0 || counts_.reversed_joins >= kReversedEvidenceNeeded;
  return impossible && reversed >= kReversedEvidenceNeeded && reversed >= kEvidenceRatio * logical;
}

bool is_visually_reversed(std::u32string_view text) {
  ReversedTextEvidence evidence;
  evidence.add(text);
  evidence.finish();
  return evidence.verdict();
}

namespace {

bool is_strong(ucd::BidiClass k) { return k == ucd::BidiClass::L || k == ucd::BidiClass::R || k == ucd::BidiClass::AL; }

// The explicit embeddings, overrides and isolates.
bool is_explicit_formatting(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Those that open a left-to-right embedding, override or isolate (or one its text decides).
bool opens_left_to_right(char32_t c) { return c == 0x202A || c == 0x202D || c == 0x2066 || c == 0x2068; }

// The left-to-right, right-to-left and Arabic letter marks.
bool is_directional_mark(char32_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }

// Whether a visual paragraph was laid out at the right-to-left level: its rightmost strong
// character is right-to-left, unless the line shows it was laid out from the left, the Latin
// word at its left then being the paragraph's first. A left-to-right line keeps a leading "%s",
// "'%1$s'", "«%s»" or "--option" at its left as written and a final full stop at its right; at
// the right-to-left level these come out reversed ("s%", "option--"), and a stop at the right
// would be the line's start. Beside an explicit formatting character, though, a leading
// "--option" was embedded left to right, as it stands at either level.
bool laid_out_from_the_right(std::u32string_view line) {
  std::size_t left = 0, right = line.size();
  while (left < right && !is_strong(ucd::bidi_class(line[left]))) ++left;
  while (right > left && !is_strong(ucd::bidi_class(line[right - 1]))) --right;
  if (left == right || ucd::bidi_class(line[right - 1]) == ucd::BidiClass::L) return false;
  if (ucd::bidi_class(line[left]) != ucd::BidiClass::L) return true;
  std::size_t first = 0;
  while (first < left && (ucd::is_white_space(line[first]) || line[first] == U'"' || line[first] == U'\'' ||
                          line[first] == U'<' || line[first] == U'\u00AB' || line[first] == U'\u00BB')) {
    ++first;
  }
  std::size_t word_end = first;
  while (word_end < line.size() && !ucd::is_white_space(line[word_end])) ++word_end;
  const bool embedded = std::any_of(line.begin() + static_cast<std::ptrdiff_t>(first),
                                    line.begin() + static_cast<std::ptrdiff_t>(word_end), is_explicit_formatting);
  if (first + 1 < line.size() && !embedded) {
    const char32_t next = line[first + 1];
    const bool alnum =
        (next >= U'0' && next <= U'9') || (next >= U'a' && next <= U'z') || (next >= U'A' && next <= U'Z');
    if ((line[first] == U'%' && alnum) || (line[first] == U'-' && (next == U'-' || alnum))) return false;
  }
  for (std::size_t i = right; i < line.size(); ++i) {
    switch (line[i]) {
      case U'.': case U':': case U'!': case U'?': case U'\u060C': case U'\u061B': case U'\u061F': return false;
      default: break;
    }
  }
  return true;
}

bool is_mark(char32_t c) {
  const ucd::GeneralCategory g = ucd::general_category(c);
  return ucd::combining_class(c) > 0 || g == ucd::GeneralCategory::Mn || g == ucd::GeneralCategory::Me;
}

// Appends `text` read from its end, each letter with the marks after it kept in their order,
// and each character that has a mirror image replaced by it, as a text read the other way shows
// it.
void append_mirrored_clusters(std::u32string_view text, std::u32string& out) {
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t begin = end - 1;
    while (begin > 0 && is_mark(text[begin])) --begin;
    for (std::size_t i = begin; i < end; ++i) out.push_back(ucd::mirror(text[i]));
    end = begin;
  }
}

// Characters the reordering drops or may move (explicit formatting, boundary neutrals): left
// out where a visual paragraph is compared with the reordering of a candidate for its logical
// order.
bool compares(char32_t c) {
  if (is_directional_mark(c)) return false;
  const ucd::BidiClass k = ucd::bidi_class(c);
  return k != ucd::BidiClass::BN && !(k >= ucd::BidiClass::LRE && k <= ucd::BidiClass::PDI);
}

// Puts one visual paragraph back in logical order. The readings below are tried, the likeliest
// first, and the first whose reordering gives the paragraph back is taken (the first when none
// does):
//  - at the right-to-left level, reordered as it stands: right where the algorithm's rules read
//    the same both ways;
//  - at the right-to-left level, read from the right and mirrored, so that the paragraph is in
//    logical order but for its left-to-right runs, each of which reads as a right-to-left text
//    would show it: then it shows the context the algorithm resolved it in (the Arabic letter
//    before a number that makes it an Arabic number); put in visual order as it stands, then
//    read from the right and mirrored again, it comes back as it was;
// A paragraph laid out from the left is first reordered as it stands, at the level its leftmost
// strong character gives; one laid out from the right never is. Explicit embeddings no longer
// bracket what they did: the second reading leaves them out, as reordering leaves them out. A
// paragraph laid out from the right that opens a left-to-right embedding is first read as the
// second reading reads it, each embedded run kept whole between left-to-right marks
// (read_embedded).
class ParagraphRestorer {
 public:
  explicit ParagraphRestorer(const BidiReorder& bidi) : bidi_(bidi) {}

  void restore(std::u32string_view paragraph, std::u32string& out) {
    const bool from_the_right = laid_out_from_the_right(paragraph);
    if (from_the_right && std::any_of(paragraph.begin(), paragraph.end(), opens_left_to_right) &&
        find_stand_in(paragraph) && try_reading(paragraph, out, &ParagraphRestorer::read_embedded)) {
      return;
    }
    if (!from_the_right && try_reading(paragraph, out, &ParagraphRestorer::as_it_stands)) return;
    if (try_reading(paragraph, out, &ParagraphRestorer::at_rtl_level)) return;
    if (try_reading(paragraph, out, &ParagraphRestorer::read_from_the_right)) return;
    const Reading likeliest = from_the_right ? &ParagraphRestorer::at_rtl_level : &ParagraphRestorer::as_it_stands;
    (this->*likeliest)(paragraph, candidate_);
    take(out);
  }

 private:
  using Reading = void (ParagraphRestorer::*)(std::u32string_view, std::u32string&);

  // Compares the candidate's visual order with the paragraph as it is handed over, piece by
  // piece, so that neither is copied.
  bool try_reading(std::u32string_view paragraph, std::u32string& out, Reading reading) {
    (this->*reading)(paragraph, candidate_);
    std::size_t at = 0;
    bool same = true;
    const auto next_compared = [&] {
      while (at < paragraph.size() && !compares(paragraph[at])) ++at;
    };
    bidi_.reorder_clusters_to(candidate_, [&](std::u32string_view piece) {
      for (const char32_t c : piece) {
        if (!same || !compares(c)) continue;
        next_compared();
        same = at < paragraph.size() && paragraph[at] == c;
        ++at;
      }
    });
    next_compared();
    if (!same || at != paragraph.size()) return false;
    take(out);
    return true;
  }

  // A text of one paragraph takes the candidate's buffer rather than a copy of it.
  void take(std::u32string& out) {
    if (out.empty()) {
      out.swap(candidate_);
    } else {
      out += candidate_;
    }
  }

  void reorder(std::u32string_view text, std::u32string& to) {
    to.clear();
    bidi_.reorder_clusters_to(text, [&to](std::u32string_view piece) { to.append(piece); });
  }

  void as_it_stands(std::u32string_view paragraph, std::u32string& to) { reorder(paragraph, to); }

  void at_rtl_level(std::u32string_view paragraph, std::u32string& to) {
    constexpr char32_t kRlm = 0x200F;  // sets the level; the text's own go too, as reordering drops them
    scratch_.assign(1, kRlm);
    scratch_.append(paragraph);
    reorder(scratch_, to);
    std::erase(to, kRlm);
  }

  void read_from_the_right(std::u32string_view paragraph, std::u32string& to) {
    scratch_.clear();
    append_mirrored_clusters(paragraph, scratch_);
    std::erase_if(scratch_, is_explicit_formatting);
    scratch_.insert(scratch_.begin(), 0x200F);  // its first strong character may be Latin
    reorder(scratch_, reordered_);
    std::erase(reordered_, char32_t{0x200F});
    to.clear();
    append_mirrored_clusters(reordered_, to);
  }

  // Read from the right as above, for a paragraph laid out from the right that opened
  // left-to-right embeddings: the reordering leaves their formatting characters beside the runs
  // they bracketed. Stretches without white space joined by white space alone, none holding a
  // right-to-left letter or number, were embedded whole when one opens an embedding: their
  // neutrals too ("--" before an option, "+" after "GTK", "()" after a function's name, "(?"
  // alone, the quotes around "%s --help", "'</';" before "'%s'"), but for a bracket at
  // either end whose pair lies outside ("(" of the stretch "(.desktop" from "(… .desktop)"). Each
  // is kept as it stands between two left-to-right marks, and each formatting character becomes
  // one; they stay in the logical text, where they keep the runs laid out as they were.
  void read_embedded(std::u32string_view paragraph, std::u32string& to) {
    const char32_t stand_in = stand_in_;
    brackets_.clear();
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
      if (ucd::bracket_type(paragraph[i]) == ucd::BracketType::None) continue;
      brackets_.try_emplace(paragraph[i], i, i).first->second.second = i;
    }
    stretches_.clear();
    for (std::size_t start = 0; start < paragraph.size(); ++start) {
      if (ends_stretch(paragraph[start])) continue;
      Stretch st{start, start};
      for (; st.until < paragraph.size() && !ends_stretch(paragraph[st.until]); ++st.until) {
        const ucd::BidiClass k = ucd::bidi_class(paragraph[st.until]);
        st.opens = st.opens || opens_left_to_right(paragraph[st.until]);
        st.rtl = st.rtl || k == ucd::BidiClass::R || k == ucd::BidiClass::AL || k == ucd::BidiClass::AN;
      }
      stretches_.push_back(st);
      start = st.until;
    }
    embedded_.assign(paragraph.size(), false);
    for (std::size_t i = 0; i < stretches_.size();) {
      std::size_t j = i;
      bool opens = false;
      const auto joins = [&](std::size_t k) {
        const Stretch& st = stretches_[k];
        if (st.rtl) return false;
        if (k == i) return true;
        for (std::size_t c = stretches_[k - 1].until; c < st.from; ++c) {
          if (!ucd::is_white_space(paragraph[c])) return false;
        }
        return true;
      };
      for (; j < stretches_.size() && joins(j); ++j) opens = opens || stretches_[j].opens;
      if (j == i) {
        ++i;
        continue;
      }
      if (opens) {
        std::size_t from = stretches_[i].from, until = stretches_[j - 1].until;
        if (pairs_outside(paragraph, from, from, until)) ++from;
        if (until > from && pairs_outside(paragraph, until - 1, from, until)) --until;
        std::fill(embedded_.begin() + static_cast<std::ptrdiff_t>(from),
                  embedded_.begin() + static_cast<std::ptrdiff_t>(until), true);
      }
      i = j;
    }
    scratch_.assign(1, 0x200F);  // its first strong character may be Latin
    for (std::size_t end = paragraph.size(); end > 0;) {
      std::size_t begin = end - 1;
      while (begin > 0 && is_mark(paragraph[begin])) --begin;
      const bool embedded = embedded_[begin];
      if (embedded && (end == paragraph.size() || !embedded_[end])) scratch_.push_back(stand_in);
      for (std::size_t i = begin; i < end; ++i) {
        scratch_.push_back(is_explicit_formatting(paragraph[i]) ? stand_in : ucd::mirror(paragraph[i]));
      }
      if (embedded && (begin == 0 || !embedded_[begin - 1])) scratch_.push_back(stand_in);
      end = begin;
    }
    reorder(scratch_, reordered_);
    std::erase(reordered_, char32_t{0x200F});
    to.clear();
    append_mirrored_clusters(reordered_, to);
    std::replace(to.begin(), to.end(), stand_in, char32_t{0x200E});
    // Its own right-to-left marks are gone with the reordering: one in front keeps the level when
    // the text starts with a left-to-right run.
    const auto first_strong =
        std::find_if(to.begin(), to.end(), [](char32_t c) { return is_strong(ucd::bidi_class(c)); });
    if (first_strong != to.end() && ucd::bidi_class(*first_strong) == ucd::BidiClass::L) {
      to.insert(to.begin(), 0x200F);
    }
  }

  // White space, and the right-to-left marks, which set the level of what follows them.
  static bool ends_stretch(char32_t c) { return ucd::is_white_space(c) || c == 0x200F || c == 0x061C; }

  // Whether the bracket at `at`, at an end of the stretch [from, until), has no pair inside it but
  // one outside it, on the side the stretch lies to.
  bool pairs_outside(std::u32string_view paragraph, std::size_t at, std::size_t from, std::size_t until) const {
    const ucd::BracketType type = ucd::bracket_type(paragraph[at]);
    if (type == ucd::BracketType::None) return false;
    const char32_t pair = ucd::paired_bracket(paragraph[at]);
    const auto it = brackets_.find(pair);
    if (it == brackets_.end() || paragraph.substr(from, until - from).find(pair) != std::u32string_view::npos) {
      return false;
    }
    return type == ucd::BracketType::Open ? it->second.second >= until : it->second.first < from;
  }

  // The reordering drops left-to-right marks: a left-to-right character the paragraph does not
  // hold (of the private use areas of the first and fifteenth planes) stands in for them until it
  // is done. False when the paragraph holds them all.
  bool find_stand_in(std::u32string_view paragraph) {
    constexpr char32_t kFirst = 0xE000, kFirstEnd = 0xF900, kFifteenth = 0xF0000, kFifteenthEnd = 0xFFFFE;
    constexpr std::size_t kInFirst = kFirstEnd - kFirst;
    const auto private_use = [](char32_t c) {
      return (c >= kFirst && c < kFirstEnd) || (c >= kFifteenth && c < kFifteenthEnd);
    };
    if (std::none_of(paragraph.begin(), paragraph.end(), private_use)) {
      stand_in_ = kFirst;
      return true;
    }
    held_.assign(kInFirst + (kFifteenthEnd - kFifteenth), false);
    for (const char32_t c : paragraph) {
      if (c >= kFirst && c < kFirstEnd) held_[c - kFirst] = true;
      if (c >= kFifteenth && c < kFifteenthEnd) held_[kInFirst + (c - kFifteenth)] = true;
    }
    const auto free = std::find(held_.begin(), held_.end(), false);
    if (free == held_.end()) return false;
    const auto index = static_cast<char32_t>(free - held_.begin());
    stand_in_ = index < kInFirst ? kFirst + index : kFifteenth + (index - kInFirst);
    return true;
  }

  const BidiReorder& bidi_;
  std::u32string candidate_, scratch_, reordered_;
  // A run of characters other than white space, and what it holds.
  struct Stretch {
    std::size_t from, until;
    bool opens = false, rtl = false;
  };
  std::vector<Stretch> stretches_;
  std::vector<bool> embedded_, held_;
  std::unordered_map<char32_t, std::pair<std::size_t, std::size_t>> brackets_;  // first and last place
  char32_t stand_in_ = 0;
};

}  // namespace

std::u32string restore_logical_order(std::u32string_view visual, const BidiReorder& bidi) {
  std::u32string logical;
  ParagraphRestorer restorer(bidi);
  for (std::size_t start = 0; start < visual.size();) {
    std::size_t end = start;
    while (end < visual.size() && ucd::bidi_class(visual[end]) != ucd::BidiClass::B) ++end;
    restorer.restore(visual.substr(start, end - start), logical);
    const std::size_t next = std::min(end + 1, visual.size());  // the separator stays at the end
    logical.append(visual.substr(end, next - end));
    start = next;
  }
  return logical;
}

}  // namespace mirvane
