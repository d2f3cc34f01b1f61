#include "convert/subtitle_format.h"

#include <algorithm>
#include <array>

#include "convert/cue_markup.h"
#include "text/clipboard_converter.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using cue::Item;
using cue::Kind;
using cue::Line;
using cue::Markup;
using cue::Tag;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Tags opened again after each break and ASS blocks written again in front of moved text make a
// line longer; past this much a line is kept as it was, so the output stays linear in the input.
std::size_t growth_limit(std::size_t size) { return 8 * size + 4096; }

// What the lines of one file may add to it all together: the input's size again and 64 KiB.
// A line whose conversion would go past it is kept as it was.
class GrowthBudget {
 public:
  explicit GrowthBudget(std::size_t input) : left_(input + 64 * 1024) {}
  bool take(std::size_t before, std::size_t after) {
    if (after <= before) return true;
    if (after - before > left_) return false;
    left_ -= after - before;
    return true;
  }

 private:
  std::size_t left_;
};

// The converted file as it is written: handed on in pieces at line ends, so that neither the
// output nor a cue is held whole.
class Output {
 public:
  explicit Output(const std::function<void(std::string_view)>& write) : write_(write) {}
  std::string bytes;  // not yet handed on
  // At the start of a line: hands on what has gathered, once there is enough of it.
  void at_line() {
    if (bytes.size() >= kPiece) finish();
  }
  void finish() {
    if (!bytes.empty()) write_(bytes);
    bytes.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  const std::function<void(std::string_view)>& write_;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A line of the file and its line end ("\n", "\r\n", a CR alone, or none at the end of the
// file).
struct FileLine {
  std::string_view text, end;
};

// The line that starts at `pos` (before the end of `bytes`); `next` is where the one after it
// starts. Lines are read one at a time, so that nothing is held per line of a file.
FileLine line_at(std::string_view bytes, std::size_t pos, std::size_t& next) {
  const std::size_t stop = bytes.find_first_of("\r\n", pos);
  if (stop == std::string_view::npos) {
    next = bytes.size();
    return {bytes.substr(pos), {}};
  }
  next = bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? stop + 2 : stop + 1;
  return {bytes.substr(pos, stop - pos), bytes.substr(stop, next - stop)};
}

void append_line(std::string& out, const FileLine& line) {
  out.append(line.text);
  out.append(line.end);
}

std::size_t code_points(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Decoded text gathered between pieces of markup.
void append_text(Line& line, std::string_view utf8) {
  for (const char32_t c : utf8_to_u32(utf8)) line.push_back(Item{Kind::character, c, 0});
}

// ---- SubRip and WebVTT cue text

// The elements whose tags are markup; anything else that looks like a tag is text.
constexpr std::array<std::string_view, 5> kSrtElements = {"b", "i", "u", "s", "font"};
constexpr std::array<std::string_view, 8> kVttElements = {"b", "i", "u", "c", "v", "lang", "ruby", "rt"};

std::string html_closing(const Tag& open) { return "</" + std::string(open.name) + ">"; }

// The format's own spelling of an element name (lower case); empty for any other name.
std::string_view element(std::string_view name, bool vtt) {
  const auto* names = vtt ? kVttElements.data() : kSrtElements.data();
  const auto* end = names + (vtt ? kVttElements.size() : kSrtElements.size());
  const auto* found = std::find(names, end, name);
  return found == end ? std::string_view() : *found;
}

// The text of one SubRip or WebVTT cue line: tags, WebVTT timestamps and character references,
// and the position codes in braces that SubRip files carry. Gives `text` the bytes between
// two pieces of markup, `character` what a reference stands for, `piece` each piece of markup
// (its kind, bytes and element name).
// `nbsp_entity`: a no-break space stands for "&nbsp;" (the cue has no other).
template <class Text, class Character, class Piece>
void scan_html_line(std::string_view s, bool vtt, bool nbsp_entity, Text&& text, Character&& character, Piece&& piece) {
  std::size_t text_start = 0;
  const auto flush = [&](std::size_t end) {
    if (end > text_start) text(s.substr(text_start, end - text_start));
  };
  // Where the next '>', '<', '}' and ';' are: positions only grow, so the line is scanned once
  // for each of them, however many '<' or '&' it holds.
  cue::NextByte next_gt(s, '>'), next_lt(s, '<'), next_brace(s, '}'), next_semi(s, ';');
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<') {
      const std::size_t gt = next_gt.at_or_after(i + 1);
      if (gt == std::string_view::npos || next_lt.at_or_after(i + 1) < gt) continue;
      const std::string_view inside = s.substr(i + 1, gt - i - 1);
      Kind kind;
      std::string_view name;
      if (!inside.empty() && is_digit(inside[0])) {
        if (!vtt || inside.find_first_not_of("0123456789:.") != std::string_view::npos) continue;
        kind = Kind::point;
      } else {
        const bool closing = !inside.empty() && inside[0] == '/';
        std::size_t k = closing ? 1 : 0;
        std::string lowered;
        while (k < inside.size() && (is_alpha(inside[k]) || is_digit(inside[k]))) lowered.push_back(lower(inside[k++]));
        name = element(lowered, vtt);
        if (name.empty()) continue;
        if (closing ? k != inside.size() : (k != inside.size() && inside[k] != ' ' && inside[k] != '.' && inside[k] != '\t')) {
          continue;
        }
        kind = closing ? Kind::close : Kind::open;
      }
      flush(i);
      piece(kind, s.substr(i, gt + 1 - i), name);
      i = gt;
      text_start = gt + 1;
    } else if (c == '{' && !vtt && i + 1 < s.size() && s[i + 1] == '\\') {
      const std::size_t close = next_brace.at_or_after(i + 1);
      if (close == std::string_view::npos) continue;
      flush(i);
      piece(Kind::point, s.substr(i, close + 1 - i), std::string_view());
      i = close;
      text_start = close + 1;
    } else if (c == '&' && vtt) {
      const std::size_t semi = next_semi.at_or_after(i + 1);
      if (semi == std::string_view::npos || semi - i > 32) continue;
      const std::string_view ref = s.substr(i + 1, semi - i - 1);
      if (ref.empty() || ref.find_first_of(" \t<&") != std::string_view::npos) continue;
      flush(i);
      if (ref == "amp" || ref == "lt" || ref == "gt" || (ref == "nbsp" && nbsp_entity)) {
        character(ref == "amp" ? U'&' : ref == "lt" ? U'<' : ref == "gt" ? U'>' : U'\u00A0');
      } else {  // a direction mark or a numeric reference: kept as written
        piece(Kind::point, s.substr(i, semi + 1 - i), std::string_view());
      }
      i = semi;
      text_start = semi + 1;
    }
  }
  flush(s.size());
}

Line parse_html_line(std::string_view s, bool vtt, bool nbsp_entity, Markup& markup) {
  // No more items than characters, and room for the spans that balancing opens and closes:
  // the line is not copied as it grows.
  Line line;
  line.reserve(code_points(s) + 64);
  scan_html_line(
      s, vtt, nbsp_entity, [&](std::string_view text) { append_text(line, text); },
      [&](char32_t c) { line.push_back(Item{Kind::character, c, 0}); },
      [&](Kind kind, std::string_view bytes, std::string_view name) {
        line.push_back(Item{kind, 0, markup.add(Tag{bytes, name})});
      });
  return line;
}

void write_html_character(char32_t c, bool vtt, bool nbsp_entity, std::string& out) {
  if (vtt && c == U'&') {
    out.append("&amp;");
  } else if (vtt && c == U'<') {
    out.append("&lt;");
  } else if (vtt && c == U'>') {
    out.append("&gt;");
  } else if (vtt && nbsp_entity && c == U'\u00A0') {
    out.append("&nbsp;");
  } else {
    append_utf8(out, c);
  }
}

// Writes one shown line; gives the number of pieces of markup written.
std::size_t write_html_line(const Line& line, bool vtt, bool nbsp_entity, const Markup& markup, std::string& out) {
  std::size_t pieces = 0;
  for (const Item& item : line) {
    if (item.kind() != Kind::character) {
      out.append(markup.tag(item.tag()).bytes);
      ++pieces;
    } else {
      write_html_character(item.ch(), vtt, nbsp_entity, out);
    }
  }
  return pieces;
}

std::size_t write_html_line(std::u32string_view line, bool vtt, bool nbsp_entity, std::string& out) {
  for (const char32_t c : line) write_html_character(c, vtt, nbsp_entity, out);
  return 0;
}

bool is_blank_line(std::string_view s) { return trim(s).empty(); }

// "00:00:01,000 --> 00:00:04,000" with or without hours and settings after it.
bool is_timing_line(std::string_view s) {
  const std::string_view t = trim(s);
  return !t.empty() && is_digit(t[0]) && t.find("-->") != std::string_view::npos;
}

std::size_t count_html_markup(std::string_view text, bool vtt, bool nbsp_entity) {
  std::size_t pieces = 0;
  scan_html_line(
      text, vtt, nbsp_entity, [](std::string_view) {}, [](char32_t) {}, [&](Kind, std::string_view, std::string_view) { ++pieces; });
  return pieces;
}

// A line of text alone, as a line of copied text is converted: the lines of its conversion that
// are not empty, or the text itself when it is white space only or comes out empty. The
// views are of `text` or `converted`.
std::vector<std::u32string_view> convert_plain_line(const std::u32string& text, const CueTextConversion& conversion,
                                                    std::u32string& converted) {
  std::vector<std::u32string_view> lines;
  if (!std::all_of(text.begin(), text.end(), [](char32_t c) { return ucd::is_white_space(c); })) {
    converted = conversion.convert(text);
    const std::u32string_view all(converted);
    for (std::size_t pos = 0; pos <= all.size();) {
      const std::size_t lf = std::min(all.find(U'\n', pos), all.size());
      if (lf > pos) lines.push_back(all.substr(pos, lf - pos));
      pos = lf + 1;
    }
  }
  if (lines.empty()) lines.push_back(text);
  return lines;
}

// The text lines of one cue (`cue`: their bytes with their line ends), each written with the
// line end it had (the last one's for the lines that wrapping adds). A cue line whose
// conversion cannot be written stays as it was. The lines are converted and written one at a
// time: what goes on from one to the next is only the spans open at its end.
void convert_html_cue(std::string_view cue, bool vtt, const CueTextConversion& conversion, Output& output,
                      std::size_t& kept, GrowthBudget& budget) {
  std::string& out = output.bytes;
  const bool nbsp_entity = vtt && cue.find("\xC2\xA0") == std::string_view::npos;
  Markup markup(conversion, html_closing);
  std::vector<std::uint32_t> open;
  for (std::size_t pos = 0, next = 0; pos < cue.size(); pos = next) {
    output.at_line();
    const FileLine line = line_at(cue, pos, next);
    const std::size_t start = out.size();
    // Writes the shown lines into `out`: false when one cannot be written.
    const auto write = [&](const auto& shown, const auto& write_line) {
      const bool had_arrow = line.text.find("-->") != std::string_view::npos;
      for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::size_t at = out.size();
        const std::size_t pieces = write_line(shown[k]);
        const std::string_view text = std::string_view(out).substr(at);
        // A cue ends at an empty line, and a WebVTT cue at a line holding "-->"; a SubRip
        // reader takes a line that starts with a digit and holds "-->" for a timing. Text
        // that would form a tag, a reference or a position code next to its new neighbours
        // would not read back as written.
        if (trim(text).empty() || (!had_arrow && text.find("-->") != std::string::npos) ||
            (!vtt && is_timing_line(text)) || count_html_markup(text, vtt, nbsp_entity) != pieces) {
          return false;
        }
        out.append(line.end.empty() ? std::string_view("\n") : line.end);
        if (out.size() - start > growth_limit(line.text.size())) return false;
      }
      if (line.end.empty()) out.pop_back();
      return budget.take(line.text.size() + line.end.size(), out.size() - start);
    };
    if (is_blank_line(line.text)) {
      append_line(out, line);
      continue;
    }
    bool written = true;
    try {
      if (open.empty() && count_html_markup(line.text, vtt, nbsp_entity) == 0) {
        // Text alone: converted without the items that markup needs (three times its room).
        std::u32string text, converted;
        scan_html_line(
            line.text, vtt, nbsp_entity, [&](std::string_view bytes) { text += utf8_to_u32(bytes); },
            [&](char32_t c) { text.push_back(c); }, [](Kind, std::string_view, std::string_view) {});
        const std::vector<std::u32string_view> shown = convert_plain_line(text, conversion, converted);
        if (shown.front().data() != text.data()) std::u32string().swap(text);
        written = write(shown, [&](std::u32string_view l) { return write_html_line(l, vtt, nbsp_entity, out); });
      } else {
        Line parsed = parse_html_line(line.text, vtt, nbsp_entity, markup);
        markup.balance(parsed, open);
        std::vector<Line> shown = markup.convert(std::move(parsed));
        if (next == cue.size()) {
          // A span the file leaves open runs to the end of the cue without the tag added here.
          Line& end = shown.back();
          while (!end.empty() && end.back().kind() == Kind::close && markup.tag(end.back().tag()).added) end.pop_back();
        }
        written = write(shown, [&](const Line& l) { return write_html_line(l, vtt, nbsp_entity, markup, out); });
      }
    } catch (const std::length_error&) {
      written = false;
    }
    markup.keep_only(open);  // the tags of this line but the spans still open
    if (!written) {
      ++kept;
      out.resize(start);
      append_line(out, line);
    }
  }
}

bool is_cue_number(std::string_view s) {
  const std::string_view t = trim(s);
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// WebVTT blocks that are not cues: a comment, a style sheet, a region definition.
bool is_vtt_block_keyword(std::string_view s) {
  for (const std::string_view word : {std::string_view("NOTE"), std::string_view("STYLE"), std::string_view("REGION")}) {
    if (starts_with(s, word) && (s.size() == word.size() || s[word.size()] == ' ' || s[word.size()] == '\t')) return true;
  }
  return false;
}

std::size_t convert_srt_or_vtt(std::string_view bytes, bool vtt, const CueTextConversion& conversion, Output& output) {
  GrowthBudget budget(bytes.size());
  std::string& out = output.bytes;
  std::size_t kept = 0;
  std::size_t pos = 0, next = 0;
  // Copies the lines from `pos` up to an empty one (not included).
  const auto copy_block = [&] {
    for (; pos < bytes.size(); pos = next) {
      output.at_line();
      const FileLine line = line_at(bytes, pos, next);
      if (line.text.empty()) break;
      append_line(out, line);
    }
  };
  if (vtt) copy_block();  // the header block
  // Whether the line at `at` ends the cue text before it.
  const auto ends_cue = [&](std::size_t at) {
    std::size_t after = 0;
    const std::string_view text = line_at(bytes, at, after).text;
    if (vtt) return text.empty() || text.find("-->") != std::string_view::npos;
    return is_blank_line(text) || is_timing_line(text) ||
           (is_cue_number(text) && after < bytes.size() && is_timing_line(line_at(bytes, after, after).text));
  };
  while (pos < bytes.size()) {
    output.at_line();
    const FileLine line = line_at(bytes, pos, next);
    if (vtt && is_vtt_block_keyword(line.text)) {
      copy_block();
      continue;
    }
    const bool timing = vtt ? line.text.find("-->") != std::string_view::npos : is_timing_line(line.text);
    append_line(out, line);
    pos = next;
    if (!timing) continue;
    std::size_t end = pos;
    while (end < bytes.size() && !ends_cue(end)) line_at(bytes, end, end);
    convert_html_cue(bytes.substr(pos, end - pos), vtt, conversion, output, kept, budget);
    pos = end;
  }
  return kept;
}

// ---- Advanced SubStation

// Where a renderer finds markup in an ASS text: the start of each override block ('{' to the
// next '}') and of each \N, \n and \h outside blocks.
std::vector<std::size_t> ass_markup_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  cue::NextByte next_brace(s, '}');
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      const std::size_t close = next_brace.at_or_after(i + 1);
      if (close == std::string_view::npos) return starts;
      starts.push_back(i);
      i = close;
    } else if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'N' || s[i + 1] == 'n' || s[i + 1] == 'h')) {
      starts.push_back(i++);
    }
  }
  return starts;
}

// The Text field of a Dialogue line. Override blocks set a state that lasts until the next
// block: each text between two blocks becomes a span of the state it is shown in, so when
// reordering moves it, the state is set again in front of it: the blocks that lead to it from
// the state before it, or from the line's style ({\r} and the leading blocks) when it comes
// from a later state.
class AssText {
 public:
  AssText(std::string_view text, const CueTextConversion& conversion) : markup_(conversion, no_closing) {
    nbsp_as_hard_space_ = text.find("\xC2\xA0") == std::string_view::npos;
    parse(text);
  }

  // Throws std::length_error when the text cannot be written: too long, or a brace or
  // backslash of the text that would become markup beside its new neighbours.
  std::string convert() {
    if (!has_text_) return std::string(source_);
    std::string out;
    marks_.clear();
    put_markup(out, leading_);
    current_ = 0;
    for (std::size_t s = 0; s < segments_.size(); ++s) {
      if (s > 0) put_markup(out, breaks_[s - 1]);
      const std::vector<Line> shown = markup_.convert(std::move(segments_[s]));
      for (std::size_t k = 0; k < shown.size(); ++k) {
        if (k > 0) put_markup(out, "\\N");
        write(shown[k], out);
      }
    }
    put_markup(out, trailing_);
    if (ass_markup_starts(out) != marks_) throw std::length_error("text would become markup");
    return out;
  }

 private:
  static std::string no_closing(const Tag&) { return {}; }

  // Markup written on purpose, its places remembered for the check of the whole text.
  void put_markup(std::string& out, std::string_view bytes) {
    for (const std::size_t start : ass_markup_starts(bytes)) marks_.push_back(out.size() + start);
    out.append(bytes);
  }

  void parse(std::string_view s) {
    source_ = s;
    // Tokens: blocks, breaks, and the rest.
    struct Token {
      enum { block, brk, point, text } kind;
      std::string_view bytes;
    };
    std::vector<Token> tokens;
    cue::NextByte next_brace(s, '}');
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '{') {
        const std::size_t close = next_brace.at_or_after(i + 1);
        if (close != std::string_view::npos) {
          tokens.push_back({Token::block, s.substr(i, close + 1 - i)});
          i = close + 1;
          continue;
        }
      }
      if (s[i] == '{' || s[i] == '}') {  // a brace of no block: kept where it is, never mirrored
        tokens.push_back({Token::point, s.substr(i, 1)});
        ++i;
        continue;
      }
      if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'N' || s[i + 1] == 'n')) {
        tokens.push_back({Token::brk, s.substr(i, 2)});
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '{' && s[j] != '}' && s[j] != '\\') ++j;
      tokens.push_back({Token::text, s.substr(i, j - i)});
      i = j;
    }
    std::size_t first = 0, last = tokens.size();
    while (first < last && tokens[first].kind == Token::block) leading_.append(tokens[first++].bytes);
    while (last > first && tokens[last - 1].kind == Token::block) --last;
    for (std::size_t k = last; k < tokens.size(); ++k) trailing_.append(tokens[k].bytes);

    int state = 0;
    blocks_.emplace_back();  // state 0: the leading blocks alone
    Line segment;
    const auto open = [&] { segment.push_back(Item{Kind::open, 0, state_tag(state)}); };
    const auto close = [&] {
      if (!segment.empty() && segment.back().kind() == Kind::open) {
        segment.pop_back();  // no text in that state here
      } else {
        segment.push_back(Item{Kind::close, 0, closing_tag_});
      }
    };
    closing_tag_ = markup_.add(Tag{});
    open();
    for (std::size_t k = first; k < last; ++k) {
      const Token& t = tokens[k];
      if (t.kind == Token::block) {
        close();
        if (k == first || tokens[k - 1].kind != Token::block) {
          ++state;
          blocks_.emplace_back();
        }
        blocks_.back().append(t.bytes);
        open();
      } else if (t.kind == Token::brk) {
        close();
        segments_.push_back(std::move(segment));
        segment.clear();
        breaks_.push_back(std::string(t.bytes));
        open();
      } else if (t.kind == Token::point) {
        has_text_ = true;
        segment.push_back(Item{Kind::point, 0, markup_.add(Tag{t.bytes, {}})});
      } else {
        has_text_ = true;
        append_text_with_hard_spaces(segment, t.bytes);
      }
    }
    close();
    segments_.push_back(std::move(segment));
  }

  void append_text_with_hard_spaces(Line& line, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; nbsp_as_hard_space_ && i + 1 < bytes.size(); ++i) {
      if (bytes[i] == '\\' && bytes[i + 1] == 'h') {
        append_text(line, bytes.substr(start, i - start));
        line.push_back(Item{Kind::character, U'\u00A0', 0});
        start = ++i + 1;
      }
    }
    append_text(line, bytes.substr(start));
  }

  std::uint32_t state_tag(int state) {
    if (static_cast<std::size_t>(state) >= state_tags_.size()) {
      state_tags_.push_back(markup_.add(Tag{{}, {}, state}));
    }
    return state_tags_[static_cast<std::size_t>(state)];
  }

  void write(const Line& line, std::string& out) {
    for (const Item& item : line) {
      if (item.kind() == Kind::open) {
        // Blocks only add to the state: a later one is reached with the blocks in between, an
        // earlier one from the line's style again.
        const int state = markup_.tag(item.tag()).state;
        if (state < current_) {
          put_markup(out, "{\\r}");
          put_markup(out, leading_);
          current_ = 0;
        }
        for (int k = current_ + 1; k <= state; ++k) put_markup(out, blocks_[static_cast<std::size_t>(k)]);
        current_ = state;
        if (out.size() > growth_limit(source_.size())) throw std::length_error("too long");
      } else if (item.kind() == Kind::point) {
        out.append(markup_.tag(item.tag()).bytes);
      } else if (item.kind() == Kind::character) {
        if (nbsp_as_hard_space_ && item.ch() == U'\u00A0') {
          put_markup(out, "\\h");
        } else {
          append_utf8(out, item.ch());
        }
      }
    }
  }

  Markup markup_;
  std::string_view source_;
  bool has_text_ = false;
  bool nbsp_as_hard_space_ = true;
  std::string leading_, trailing_;
  std::vector<std::string> blocks_;  // the blocks that start each state, state 0 none
  std::vector<std::uint32_t> state_tags_;
  std::uint32_t closing_tag_ = 0;
  std::vector<Line> segments_;
  std::vector<std::string> breaks_;  // the break after each segment but the last
  int current_ = 0;
  std::vector<std::size_t> marks_;  // where the markup written starts
};

std::size_t convert_ass(std::string_view bytes, const CueTextConversion& conversion, Output& output) {
  std::string& out = output.bytes;
  std::size_t kept = 0;
  GrowthBudget budget(bytes.size());
  bool events = false;
  std::size_t fields = 10;  // Layer or Marked, Start, End, Style, Name, three margins, Effect, Text
  for (std::size_t pos = 0, next = 0; pos < bytes.size(); pos = next) {
    output.at_line();
    const FileLine line = line_at(bytes, pos, next);
    const std::string_view t = trim(line.text);
    if (starts_with(t, "[")) {
      events = starts_with_ci(t, "[events]");
    } else if (events && starts_with_ci(t, "format:")) {
      fields = static_cast<std::size_t>(std::count(t.begin(), t.end(), ',')) + 1;
    } else if (events && starts_with_ci(line.text, "dialogue:")) {
      std::size_t text_start = line.text.find(':') + 1;
      for (std::size_t f = 1; f < fields && text_start != std::string_view::npos; ++f) {
        text_start = line.text.find(',', text_start);
        if (text_start != std::string_view::npos) ++text_start;
      }
      if (text_start != std::string_view::npos) {
        std::string converted;
        try {
          converted = AssText(line.text.substr(text_start), conversion).convert();
          if (!budget.take(line.text.size() - text_start, converted.size())) throw std::length_error("too long");
        } catch (const std::length_error&) {
          ++kept;
          append_line(out, line);
          continue;
        }
        out.append(line.text.substr(0, text_start)).append(converted).append(line.end);
        continue;
      }
    }
    append_line(out, line);
  }
  return kept;
}

}  // namespace

std::optional<SubtitleFormat> subtitle_format_from_name(std::string_view name) {
  if (name == "srt") return SubtitleFormat::srt;
  if (name == "vtt") return SubtitleFormat::vtt;
  if (name == "ass" || name == "ssa") return SubtitleFormat::ass;
  return std::nullopt;
}

std::optional<SubtitleFormat> subtitle_format_from_path(const std::filesystem::path& path) {
  const std::u8string ext = path.extension().u8string();
  std::string name;
  for (std::size_t i = 1; i < ext.size(); ++i) name.push_back(lower(static_cast<char>(ext[i])));
  return subtitle_format_from_name(name);
}

CueTextConversion cue_text_conversion(const ClipboardConverter& converter, bool reversed) {
  auto inputs = std::make_shared<const ClipboardConverter::Inputs>(converter.read_inputs());
  CueTextConversion c;
  c.convert = [&converter, inputs, reversed](std::u32string_view line) { return converter.convert(line, reversed, *inputs); };
  c.shape = [inputs](std::u32string_view text) { return inputs->shaper->reshape(text); };
  c.visual_order = [&converter](std::u32string_view line) { return converter.lines_in_visual_order(line); };
  c.wrap_width = inputs->wrap_width;
  return c;
}

std::size_t convert_subtitles(SubtitleFormat format, std::string_view bytes, const CueTextConversion& conversion,
                              const std::function<void(std::string_view)>& write) {
  if (const auto bad = find_invalid_utf8(bytes)) throw InvalidUtf8(*bad);
  Output output(write);
  if (starts_with(bytes, kBom)) {
    output.bytes.append(kBom);
    bytes.remove_prefix(kBom.size());
  }
  const std::size_t kept = format == SubtitleFormat::ass ? convert_ass(bytes, conversion, output)
                                                         : convert_srt_or_vtt(bytes, format == SubtitleFormat::vtt, conversion, output);
  output.finish();
  return kept;
}

SubtitleResult convert_subtitles(SubtitleFormat format, std::string_view bytes, const CueTextConversion& conversion) {
  SubtitleResult result;
  result.bytes.reserve(bytes.size() + bytes.size() / 8);
  result.lines_kept = convert_subtitles(format, bytes, conversion, [&](std::string_view s) { result.bytes.append(s); });
  return result;
}

}  // namespace mirvane
