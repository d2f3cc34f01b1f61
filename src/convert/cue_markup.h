#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/subtitle_format.h"

namespace mirvane::cue {

// The next place of one byte in a text, for a scan whose positions only grow: each byte is
// examined at most once over the whole scan, however often it is asked, so that a line of
// many '<' without a '>' costs no more than its length.
class NextByte {
 public:
  NextByte(std::string_view text, char byte) : text_(text), byte_(byte) {}
  // The first position >= pos holding the byte; npos when there is none.
  std::size_t at_or_after(std::size_t pos) {
    if (found_ != std::string_view::npos && found_ >= pos) return found_;
    if (searched_ >= text_.size()) return found_ = std::string_view::npos;
    const std::size_t from = std::max(pos, searched_);
    found_ = text_.find(byte_, from);
    const std::size_t stop = found_ == std::string_view::npos ? text_.size() : found_ + 1;
    examined_ += stop > from ? stop - from : 0;
    searched_ = stop;
    return found_;
  }
  // Bytes examined so far.
  std::size_t examined() const { return examined_; }

 private:
  std::string_view text_;
  char byte_;
  std::size_t searched_ = 0;  // bytes before this have been looked at
  std::size_t found_ = std::string_view::npos;
  std::size_t examined_ = 0;
};

// A line of cue text as characters and the markup between them. Markup takes no room: an
// opening tag starts a span that its closing tag ends; a point (a timestamp, a position code,
// an entity, a stray tag) stands alone.
enum class Kind : std::uint8_t { character, open, close, point };

// Four bytes, as many as a character of the text it comes from: a long line's items cost no
// more than its decoded text.
class Item {
 public:
  // `ch`: a character's code point; `tag`: markup's entry in the Markup's tags.
  Item(Kind kind, char32_t ch, std::uint32_t tag)
      : bits_(static_cast<std::uint32_t>(kind) << kValueBits | (kind == Kind::character ? ch : tag)) {}
  Kind kind() const { return static_cast<Kind>(bits_ >> kValueBits); }
  char32_t ch() const { return bits_ & kValueMask; }
  std::uint32_t tag() const { return bits_ & kValueMask; }

  static constexpr std::uint32_t kMaxTags = 1u << 30;

 private:
  static constexpr unsigned kValueBits = 30;
  static constexpr std::uint32_t kValueMask = kMaxTags - 1;
  std::uint32_t bits_;
};

using Line = std::vector<Item>;

// Views, so that a line of many tags holds no copy of them: `bytes` of the file being converted
// (which outlives the Markup) or of the Markup's own text for a tag it added, `name` of a
// constant.
struct Tag {
  std::string_view bytes;  // as written in the file
  std::string_view name;   // pairs an opening and a closing tag (lower case)
  int state = 0;      // for formats whose markup sets a state: the state an opening tag starts
  bool added = false; // a closing tag that a line end needed, not in the file
};

// Converts the lines of one cue while keeping the markup well formed and on the same words.
//
// Reordering: a span is an isolated run. In the text around it the whole span counts as one
// character of the direction of its first strong character (neutral if it has none), so it
// moves as one piece; its content is put in visual order on its own, and its tags stay around
// it, the opening one first. A point moves like a neutral character; points before all text
// stay at the start of the line.
// Wrapping: the greedy breaking of copied text, counting characters only; markup never splits a
// word, a break between words closes the spans open there and opens them again on the next line.
// Shaping: each text between two pieces of markup is shaped on its own, joined to the letters
// next to it where the markup sits inside a word.
class Markup {
 public:
  // `closing` writes the closing tag for a span that a line end cuts.
  Markup(const CueTextConversion& conversion, std::string (*closing)(const Tag& open));

  std::uint32_t add(Tag tag);
  const Tag& tag(std::uint32_t id) const { return tags_[id]; }

  // Closes the spans still open at the end of each line and opens them again at the start of
  // the next. A closing tag that ends no open span, and an opening one nested too deep, become
  // points.
  void balance(std::vector<Line>& lines);
  // The same for one line of several read one at a time: `open` holds the spans open before
  // it, and then those open after it.
  void balance(Line& line, std::vector<std::uint32_t>& open);
  // Forgets every tag but those of `ids` (which are given their new entries), so that the tags
  // of lines already written are not held.
  void keep_only(std::vector<std::uint32_t>& ids);

  // One balanced line to the lines shown, each in visual order and balanced. A line of white
  // space only stays as it is.
  std::vector<Line> convert(Line line);

 private:
  std::uint32_t closing_of(std::uint32_t open);
  Line shape(const Line& line) const;
  std::vector<Line> wrap(Line line) const;
  void visual(const Item* begin, const Item* end, Line& out) const;

  const CueTextConversion& conversion_;
  std::string (*closing_)(const Tag& open);
  std::vector<Tag> tags_;
  std::deque<std::string> added_bytes_;  // what the added closing tags' views show
  std::unordered_map<std::uint32_t, std::uint32_t> closings_;
};

}  // namespace mirvane::cue
