#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/bidi_unicode.h"
#include "text/ucd.h"

namespace mirvane {

class ProfileShaper;
class Utf8LineFlags;

// Which fast path of Utf8Lines a line could take, gathered character by character, for a line
// too long to hold decoded twice. Holds for our own reorderer, as those paths do.
class LineKind {
 public:
  void add(char32_t c);
  // Not wrapped, the line converts to its own bytes.
  bool passes_through() const;
  // Put in visual order by itself, the line is reversed, each character replaced by mirrored().
  bool reverses() const;
  static char32_t mirrored(char32_t c);

 private:
  unsigned char seen_ = 0;
};

// The conversion of whole lines of UTF-8 straight to UTF-8, with per-line fast paths for our own
// reorderer (UnicodeBidi) and shaper (ProfileShaper), each giving exactly what the full
// conversion gives:
//  - a line with no right-to-left character, no mark, no Arabic-script character and no
//    explicit formatting passes through as its bytes (wrapped only when it is too long);
//  - a line of right-to-left letters, spaces and punctuation (no numbers, left-to-right
//    letters, marks or explicit formatting) is shaped and written reversed, brackets mirrored;
//  - a line without marks, when the text is not visually reversed and the line is not wrapped,
//    is shaped and reordered alone into kept buffers;
//  - every other line goes to the full conversion, consecutive ones together.
// A line may end in CR before its line feed. Buffers are kept from call to call: one instance
// per thread.
class Utf8Lines {
 public:
  // `reversed` and `wrap_width` (0: no wrapping) as in ClipboardConverter::Inputs.
  Utf8Lines(const ProfileShaper& shaper, const UnicodeBidi& bidi, bool reversed, std::size_t wrap_width);

  // The conversion of consecutive whole lines (well-formed UTF-8, every line ended by a line
  // feed but perhaps the last), as the full conversion writes them.
  using Full = std::function<std::string_view(std::string_view lines)>;
  // Converts `lines` into out[0..): returns the number of bytes written. `out` only grows, so
  // that the buffer of one call serves the next.
  std::size_t convert(std::string_view lines, std::string& out, const Full& full);

 private:
  enum class Path { PassThrough, Reversed, Ordered, Full };
  // Decides the path of one line (without its line feed and final CR); for Reversed and Ordered
  // the line's shaped text is left at text_, for Ordered its classes in classes_, present_ and
  // marks_.
  Path decide(const unsigned char* begin, const unsigned char* end);
  Path decide_ascii(const unsigned char* begin, const unsigned char* end) const;

  const Utf8LineFlags& flags_;  // of each character
  const ProfileShaper& shaper_;
  const UnicodeBidi& bidi_;
  const bool reversed_;
  const std::size_t wrap_width_;
  std::u32string decoded_;
  const char32_t* text_ = nullptr;  // the shaped line, in decoded_
  std::size_t text_size_ = 0;
  std::vector<ucd::BidiClass> classes_;
  std::uint32_t present_ = 0;  // bidi::classes_present of classes_
  bool marks_ = false;         // the line holds LRM, RLM or ALM
  UnicodeBidi::Buffers buffers_;
};

}  // namespace mirvane
