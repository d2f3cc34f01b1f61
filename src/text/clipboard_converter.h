#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/arabic_shaper_interface.h"
#include "text/bidi_reorder.h"
#include "text/converter_settings.h"
#include "text/shaper_slots.h"

namespace mirvane {

// The line length as a width in characters. Throws std::invalid_argument when the value is not
// a whole number (a text may hold one, with a sign and surrounding white space) or is below 1.
// Values too large for a width saturate: such a line length never breaks a line.
std::size_t line_length_width(const LineLength& value);
// The width copied text is wrapped at: the line length's, or kFactoryLineLength when it cannot
// be used (the configuration load logs that once).
std::size_t wrap_width(const LineLength& value);

// What convert_utf8 throws for bytes that are not UTF-8: `offset` is the first bad byte's.
class InvalidUtf8 : public std::runtime_error {
 public:
  explicit InvalidUtf8(std::size_t offset);
  std::size_t offset;
};

// Turns a copied text (logical order) into the form that pastes correctly into an application
// laying every character out left to right. Keeps no state: the copy/paste shaper, the
// auto-line-break switch and the line length are read at each call, so one instance may serve
// several threads (each use of the shaper holds the one it loaded until its call returns).
// Texts may hold unpaired surrogates (0xD800-0xDFFF) and NULs; both pass through like any
// other character. Cost is linear in the text.
class ClipboardConverter {
 public:
  ClipboardConverter(ConverterSettings settings, ShaperSlots& shapers, const BidiReorder& bidi);

  // The converted text; on any error, logged at WARNING with the error's text alone, the input
  // unchanged.
  std::u32string fix_clipboard(std::u32string_view text) const;

  // What one conversion reads from the settings and the shaper slots, taken once.
  struct Inputs {
    std::shared_ptr<const ArabicShaper> shaper;
    std::size_t wrap_width = 0;  // 0: auto line break off
  };
  // Throws when the line length is needed and cannot be read, or there is no shaper.
  Inputs read_inputs() const;

  // The steps of fix_clipboard, throwing on error instead of returning the input.
  std::u32string convert(std::u32string_view text) const;
  // The same with the reversed test decided by the caller. Every step but that test works line
  // by line, so a text cut after line feeds converts piece by piece to the same result when
  // `reversed` is decided on the whole text.
  std::u32string convert(std::u32string_view text, bool reversed, const Inputs& inputs) const;

  // Converts UTF-8: the reversed test over the whole text, then the conversion piece by piece
  // (cut after line feeds), on up to `threads` threads for a text of several pieces, so that
  // memory stays a small multiple of the input. Gives the result of convert on the whole text;
  // throws InvalidUtf8 for a text that is not valid UTF-8, and whatever convert throws.
  std::string convert_utf8(std::string_view utf8, unsigned threads = 1) const;
  // The same with the reversed test decided by the caller, the result handed to `sink` piece by
  // piece in order, and the offsets of InvalidUtf8 counted from `base_offset`.
  void convert_utf8_to(std::string_view utf8, bool reversed, const Inputs& inputs, unsigned threads,
                       std::size_t base_offset, const std::function<void(std::string_view)>& sink) const;
  // convert(text, reversed, inputs) for one long text held by value, its result handed to
  // `sink` in pieces, in order: shaping works in place, and a line is reversed where it stands
  // or reordered straight to the sink, so that a long line without reversed text or wrapping is
  // never held twice. Reordering reversed text and wrapping each take one more copy.
  void convert_consuming(std::u32string text, bool reversed, const Inputs& inputs,
                         const BidiReorder::Sink& sink) const;

  // Whether the text is Arabic stored in visual order (see ReversedTextEvidence).
  static bool is_text_visually_reversed(std::u32string_view text);
  // Throws std::invalid_argument for a width below 1.
  static std::u32string word_wrap(std::u32string_view text, std::size_t width);
  std::u32string lines_in_visual_order(std::u32string_view text) const;
  static bool has_rtl_diacritics(std::u32string_view text);

  // The reorderer, for converters that take a fast path with our own.
  const BidiReorder& bidi() const { return bidi_; }

 private:
  // A text stored in visual order put back in logical order by the reorderer.
  std::u32string restore_logical_order(std::u32string_view visual) const;

  ConverterSettings settings_;
  ShaperSlots& shapers_;
  const BidiReorder& bidi_;
};

}  // namespace mirvane
