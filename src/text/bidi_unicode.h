#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/bidi.h"
#include "text/bidi_reorder.h"
#include "text/ucd.h"

namespace mirvane {

// BidiReorder by our own implementation of the Unicode Bidirectional Algorithm (text/bidi.h).
//
// The text is split into paragraphs at every paragraph separator (Bidi_Class B: line feed,
// carriage return, U+001C..U+001E, U+0085, U+2029); each separator stays in place after its
// paragraph, so "line\r\n" keeps its line end at the end. Each paragraph takes its level from
// its own first strong character (P2, P3) and is reordered as one line.
//
// Explicit formatting characters are dropped from the result: the embeddings, overrides and
// pops (U+202A..U+202E), the isolates (U+2066..U+2069) and the marks LRM, RLM and ALM. Their work
// is done once the text is in visual order, and left in place they would show as boxes, or
// make a program that does apply the algorithm reorder the text again. Every other character,
// including other boundary neutrals such as ZWJ and ZWNJ, stays exactly once, at the level of
// the character before it. Values 0xD800-0xDFFF pass through as left-to-right characters.
//
// Linear in the text; stateless, so one instance may be used by several threads.
class UnicodeBidi final : public BidiReorder {
 public:
  std::u32string reorder(std::u32string_view text) const override;
  void reorder_append(std::u32string_view text, std::u32string& out) const override;
  // Emits each paragraph's runs from its levels, without a reordered copy, a list of runs or a
  // second array of classes for a paragraph without explicit formatting: the text costs two
  // bytes a character beyond itself.
  void reorder_to(std::u32string_view text, const Sink& sink) const override;
  void reorder_clusters_to(std::u32string_view text, const Sink& sink) const override;

  // The buffers of reorder_utf8, kept by its caller from call to call; one per thread.
  struct Buffers {
    std::vector<std::uint8_t> levels;
    std::vector<bidi::LevelRun> runs;
    bidi::ParagraphResolver resolver;
  };
  // reorder_append(text) written as UTF-8 (as u32_to_utf8 writes it) at `out`, which has room
  // for 4 bytes a character; gives the end of what was written. `classes` are the classes of
  // `text` (ucd::bidi_class each) and `present` bidi::classes_present of them, which a caller
  // that decoded the text has at hand; they may be overwritten. `marks` false promises that the
  // text holds no LRM, RLM or ALM. Allocates nothing once the buffers have grown to the longest
  // text.
  static unsigned char* reorder_utf8(std::u32string_view text, ucd::BidiClass* classes, std::uint32_t present,
                                     bool marks, Buffers& buffers, unsigned char* out);
};

}  // namespace mirvane
