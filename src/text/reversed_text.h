#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/bidi_reorder.h"
#include "text/utf8_stream.h"

namespace mirvane {

// Evidence, gathered word by word, that an Arabic-script text was stored in visual order (as some
// documents and old programs keep it), so that its words read from their last letter to their
// first. It rests on what a text in logical order cannot show: a word that begins with a letter
// that only ever ends a word (teh marbuta, alef maksura, yeh barree, as letters or in their
// isolated forms, or a final presentation form) or ends with an initial presentation form; and, in
// shaped text, neighbouring presentation forms (marks between them aside) that join only when read
// from the right: in logical order a form joins the next exactly when the next joins back to it,
// while in "ﺕﺎﻐﻟ" an isolated teh comes before a final alef. The definite article adds to the
// evidence, its reversed form (lam alef at the end of a word of four letters or more, as letters or
// as the initial lam and isolated alef shaping gives them) weighed against the article at word
// starts. Words are white-space separated; only their letters count, so punctuation and
// diacritics at either end do not hide the first or last letter.
//
// A text is taken as reversed only when it shows at least one impossible word start or end (or
// three neighbouring forms that join only read from the right, as short shaped lines of words
// with the article do), the evidence for reversal adds up to at least 3, and it outweighs the
// evidence for logical order four to one; a text too short to tell is left as copied. Measured
// on real translations and word lists, as written and shaped in logical order, no logical text is
// taken for reversed.
class ReversedTextEvidence {
 public:
  // Characters in order; a text may arrive in pieces cut anywhere.
  void add(std::u32string_view text);
  // UTF-8 in pieces cut anywhere, even inside a character; the evidence stops at the first
  // ill-formed byte, whose offset finish() gives.
  void add_utf8(std::string_view bytes);
  // The same on up to `threads` threads for a large piece: it is cut just after white space, where
  // no word goes on, each part weighed alone and the counts added up.
  void add_utf8(std::string_view bytes, unsigned threads);
  // Takes over the evidence of the text that follows this one's so far, weighed alone from a
  // point just after a space or line feed (where add_utf8 on threads cuts its parts).
  void continue_with(const ReversedTextEvidence& later);
  // Ends the last word: call once after the text's last piece, before verdict(). Gives the
  // offset of the first byte given to add_utf8 that is no well-formed UTF-8, if any.
  std::optional<std::size_t> finish();
  bool verdict() const;

  // The counts the verdict weighs.
  struct Counts {
    std::size_t reversed_signs = 0;     // words beginning with an end-only letter or final form,
                                        // or ending with an initial form
    std::size_t logical_signs = 0;      // the same read the other way round
    std::size_t reversed_articles = 0;  // lam alef ending a word of 4 letters or more
    std::size_t articles = 0;           // alef lam starting a word of 4 letters or more
    std::size_t reversed_joins = 0;     // neighbouring presentation forms that join only when
                                        // read from the right
    std::size_t joins = 0;              // the same read from the left
  };
  const Counts& counts() const { return counts_; }

 private:
  // The word under way: its letters so far (counted up to 4), the first two and the last two,
  // and how the presentation form just before joins (0 when no form is just before).
  struct Word {
    std::size_t letters = 0;
    char32_t first = 0, second = 0, before_last = 0, last = 0;
    std::uint8_t joining = 0;
  };
  void step(Word& word, std::uint8_t kind, char32_t c);
  void step_run(Word& word, const unsigned char* p, std::size_t size, bool from_u0600);
  void weigh_word(const unsigned char* from, const unsigned char* to);
  void end_word(Word& word);

  Counts counts_;
  Word word_;
  Utf8StreamDecoder decoder_;
};

// The verdict on a whole text.
bool is_visually_reversed(std::u32string_view text);

// A text stored in visual order put back in logical order by `bidi`, paragraph by paragraph, each
// mark kept after the letter it is drawn on. A paragraph whose rightmost strong character is
// right-to-left was laid out from the right (a Latin word a line ends with is drawn at its left),
// unless its ends show otherwise; of the readings that fit how it was laid out, the first whose
// own visual order gives the paragraph back is taken. The runs a left-to-right embedding held come
// back between left-to-right marks, which keep them laid out as they were. Linear in the text.
std::u32string restore_logical_order(std::u32string_view visual, const BidiReorder& bidi);

}  // namespace mirvane
