#include "convert/cue_markup.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

#include "text/ucd.h"

namespace mirvane::cue {
namespace {

// Deeper nesting than any subtitle needs; it bounds the recursion of the reordering.
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kTabStop = 8;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// While the text around them is reordered, spans and points stand in as one character each of
// the direction of their content (a point: neutral), taken from blocks no shaping, mirroring or
// cluster joins touch: box drawing and geometric shapes (ON), Braille patterns (L), and the
// historic right-to-left scripts from U+10800 (R).
enum class Direction { neutral, left_to_right, right_to_left };

struct StandInRange {
  char32_t first, last;
  ucd::BidiClass bidi;
};
constexpr std::array<StandInRange, 3> kStandInRanges = {{
    {0x2500, 0x25FF, ucd::BidiClass::ON},
    {0x2800, 0x28FF, ucd::BidiClass::L},
    {0x10800, 0x10FFF, ucd::BidiClass::R},
}};

bool is_stand_in_range(char32_t c) {
  for (const auto& r : kStandInRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// Hands out stand-ins not among the characters `present` (sorted) at the level being reordered.
class StandIns {
 public:
  explicit StandIns(const std::vector<char32_t>& present) : present_(present) {
    for (std::size_t i = 0; i < kStandInRanges.size(); ++i) next_[i] = kStandInRanges[i].first;
  }
  char32_t take(Direction d) {
    const std::size_t i = static_cast<std::size_t>(d);
    const StandInRange& r = kStandInRanges[i];
    for (char32_t& c = next_[i]; c <= r.last; ++c) {
      if (ucd::bidi_class(c) != r.bidi || ucd::mirror(c) != c || ucd::combining_class(c) != 0) continue;
      if (std::binary_search(present_.begin(), present_.end(), c)) continue;
      return c++;
    }
    throw std::length_error("too much markup in one line");
  }

 private:
  const std::vector<char32_t>& present_;
  std::array<char32_t, kStandInRanges.size()> next_;
};

// The direction of the first strong character in [begin, end).
Direction first_strong(const Item* begin, const Item* end) {
  for (const Item* p = begin; p < end; ++p) {
    if (p->kind() != Kind::character) continue;
    const ucd::BidiClass c = ucd::bidi_class(p->ch());
    if (c == ucd::BidiClass::L) return Direction::left_to_right;
    if (c == ucd::BidiClass::R || c == ucd::BidiClass::AL) return Direction::right_to_left;
  }
  return Direction::neutral;
}

bool is_blank(const Line& line) {
  for (const Item& item : line) {
    if (item.kind() == Kind::character && !ucd::is_white_space(item.ch())) return false;
  }
  return true;
}

Item character(char32_t c) { return Item{Kind::character, c, 0}; }

// One line as the only one, moved (a braced list would copy it).
std::vector<Line> alone(Line line) {
  std::vector<Line> lines;
  lines.push_back(std::move(line));
  return lines;
}

// Tabs to spaces (stops every 8 characters from the line start), CR, VT and FF to one space,
// as copied text is wrapped.
Line expand(const Line& line) {
  Line out;
  out.reserve(line.size());
  std::size_t column = 0;
  for (const Item& item : line) {
    if (item.kind() != Kind::character) {
      out.push_back(item);
    } else if (item.ch() == U'\t') {
      const std::size_t n = kTabStop - column % kTabStop;
      out.insert(out.end(), n, character(U' '));
      column += n;
    } else {
      out.push_back(character(item.ch() == U'\r' || item.ch() == U'\v' || item.ch() == U'\f' ? U' ' : item.ch()));
      ++column;
    }
  }
  return out;
}

}  // namespace

Markup::Markup(const CueTextConversion& conversion, std::string (*closing)(const Tag& open))
    : conversion_(conversion), closing_(closing) {}

std::uint32_t Markup::add(Tag tag) {
  if (tags_.size() >= Item::kMaxTags) throw std::length_error("too much markup in one line");
  tags_.push_back(std::move(tag));
  return static_cast<std::uint32_t>(tags_.size() - 1);
}

std::uint32_t Markup::closing_of(std::uint32_t open) {
  const auto found = closings_.find(open);
  if (found != closings_.end()) return found->second;
  Tag close{added_bytes_.emplace_back(closing_(tags_[open])), tags_[open].name, tags_[open].state, true};
  const std::uint32_t id = add(std::move(close));
  closings_.emplace(open, id);
  return id;
}

void Markup::balance(std::vector<Line>& lines) {
  std::vector<std::uint32_t> open;
  for (Line& line : lines) balance(line, open);
}

void Markup::balance(Line& line, std::vector<std::uint32_t>& open) {
  // In place: a long line is not copied (the spans opened again in front are few).
  std::vector<Item> reopened;
  for (const std::uint32_t id : open) reopened.push_back(Item{Kind::open, 0, id});
  for (Item& item : line) {
    if (item.kind() == Kind::open) {
      if (open.size() >= kMaxDepth) {
        item = Item{Kind::point, 0, item.tag()};
        continue;
      }
      open.push_back(item.tag());
    } else if (item.kind() == Kind::close) {
      if (open.empty() || tags_[open.back()].name != tags_[item.tag()].name) {
        item = Item{Kind::point, 0, item.tag()};
        continue;
      }
      open.pop_back();
    }
  }
  line.insert(line.begin(), reopened.begin(), reopened.end());
  for (auto it = open.rbegin(); it != open.rend(); ++it) line.push_back(Item{Kind::close, 0, closing_of(*it)});
}

void Markup::keep_only(std::vector<std::uint32_t>& ids) {
  std::vector<Tag> kept;
  kept.reserve(ids.size());
  bool added = false;
  for (std::uint32_t& id : ids) {
    kept.push_back(tags_[id]);
    added = added || kept.back().added;
    id = static_cast<std::uint32_t>(kept.size() - 1);
  }
  tags_.swap(kept);
  closings_.clear();
  if (!added) added_bytes_.clear();
}

std::vector<Line> Markup::convert(Line line) {
  // Points before all text (position codes, mostly) stay at the start.
  std::size_t lead = 0;
  while (lead < line.size() && line[lead].kind() == Kind::point) ++lead;
  if (lead > 0) {
    const Line points(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(lead));
    line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(lead));
    std::vector<Line> lines = convert(std::move(line));
    lines.front().insert(lines.front().begin(), points.begin(), points.end());
    return lines;
  }
  if (is_blank(line)) return alone(std::move(line));

  // Text alone, or one span around all of it: the conversion of copied text itself.
  const bool enclosed = line.size() >= 2 && line.front().kind() == Kind::open && line.back().kind() == Kind::close;
  const std::size_t first = enclosed ? 1 : 0, last = enclosed ? line.size() - 1 : line.size();
  std::u32string text;
  for (std::size_t i = first; i < last && line[i].kind() == Kind::character; ++i) text.push_back(line[i].ch());
  if (text.size() == last - first) {
    const Item front = line.front(), back = line.back();
    Line kept;
    const std::u32string converted = conversion_.convert(text);
    if (converted.find_first_not_of(U'\n') == std::u32string::npos) kept = std::move(line);
    Line().swap(line);
    std::u32string().swap(text);
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos <= converted.size()) {
      std::size_t lf = converted.find(U'\n', pos);
      if (lf == std::u32string::npos) lf = converted.size();
      if (lf > pos) {
        Line& out = lines.emplace_back();
        out.reserve(lf - pos + (enclosed ? 2 : 0));
        if (enclosed) out.push_back(front);
        for (std::size_t i = pos; i < lf; ++i) out.push_back(character(converted[i]));
        if (enclosed) out.push_back(back);
      }
      pos = lf + 1;
    }
    if (lines.empty()) return alone(std::move(kept));
    return lines;
  }

  // Each stage frees what it was given before the next one: a long line is held about twice.
  Line shaped = shape(line);
  Line().swap(line);
  std::vector<Line> lines = wrap(std::move(shaped));
  balance(lines);
  for (Line& l : lines) {
    Line out;
    out.reserve(l.size());
    visual(l.data(), l.data() + l.size(), out);
    l.swap(out);
  }
  return lines;
}

Line Markup::shape(const Line& line) const {
  // The runs of characters between markup. Where markup sits between two letters that join, a
  // zero width joiner on each side gives them the forms they have in the whole word.
  struct Run {
    std::size_t begin, end;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i].kind() != Kind::character) continue;
    if (runs.empty() || runs.back().end != i) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  // Whether the letters at the end of one run and the start of the next join each other: the
  // joining types of the nearest characters that are not transparent (marks), on either side.
  using ucd::JoiningType;
  std::vector<JoiningType> before(line.size(), JoiningType::U), after(line.size(), JoiningType::U);
  JoiningType seen = JoiningType::U;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i].kind() == Kind::character && ucd::joining_type(line[i].ch()) != JoiningType::T) seen = ucd::joining_type(line[i].ch());
    before[i] = seen;
  }
  seen = JoiningType::U;
  for (std::size_t i = line.size(); i-- > 0;) {
    if (line[i].kind() == Kind::character && ucd::joining_type(line[i].ch()) != JoiningType::T) seen = ucd::joining_type(line[i].ch());
    after[i] = seen;
  }
  const auto joined = [&](const Run& a, const Run& b) {
    const JoiningType x = before[a.end - 1], y = after[b.begin];
    return (x == JoiningType::D || x == JoiningType::L || x == JoiningType::C) &&
           (y == JoiningType::D || y == JoiningType::R || y == JoiningType::C);
  };
  Line out;
  out.reserve(line.size());
  std::size_t next = 0;  // the first item not yet written
  std::u32string text;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(next), line.begin() + static_cast<std::ptrdiff_t>(run.begin));
    const bool join_before = r > 0 && joined(runs[r - 1], run);
    const bool join_after = r + 1 < runs.size() && joined(run, runs[r + 1]);
    text.clear();
    if (join_before) text.push_back(kZeroWidthJoiner);
    for (std::size_t i = run.begin; i < run.end; ++i) text.push_back(line[i].ch());
    if (join_after) text.push_back(kZeroWidthJoiner);
    std::u32string shaped = conversion_.shape(text);
    std::size_t from = 0, to = shaped.size();
    if (join_before && from < to && shaped[from] == kZeroWidthJoiner) ++from;
    if (join_after && to > from && shaped[to - 1] == kZeroWidthJoiner) --to;
    for (std::size_t i = from; i < to; ++i) out.push_back(character(shaped[i]));
    next = run.end;
  }
  out.insert(out.end(), line.begin() + static_cast<std::ptrdiff_t>(next), line.end());
  return out;
}

std::vector<Line> Markup::wrap(Line input) const {
  const std::size_t width = conversion_.wrap_width;
  if (width == 0) return alone(std::move(input));
  const bool spaced = std::none_of(input.begin(), input.end(), [](const Item& item) {
    return item.kind() == Kind::character && (item.ch() == U'\t' || item.ch() == U'\r' || item.ch() == U'\v' || item.ch() == U'\f');
  });
  Line line = spaced ? std::move(input) : expand(input);
  if (!spaced) Line().swap(input);

  // Words and gaps of spaces, as ranges of items. Markup between a word and a gap goes with
  // the word it touches: a closing tag with the one before it, the rest with the one after.
  // 32-bit positions: a word and a gap for every few characters of a long line.
  if (line.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("line too long");
  struct Piece {
    std::uint32_t begin, end, length;
    bool gap;
  };
  std::vector<Piece> pieces;
  std::optional<std::size_t> first_opening;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const Item& item = line[k];
    if (item.kind() != Kind::character) {
      if (!first_opening && item.kind() != Kind::close) first_opening = k;
      continue;
    }
    const bool gap = item.ch() == U' ';
    if (pieces.empty()) {
      pieces.push_back({0, static_cast<std::uint32_t>(k + 1), 1, gap});
    } else if (pieces.back().gap == gap) {
      pieces.back().end = static_cast<std::uint32_t>(k + 1);
      ++pieces.back().length;
    } else {
      const auto begin = static_cast<std::uint32_t>(first_opening.value_or(k));
      pieces.back().end = begin;
      pieces.push_back({begin, static_cast<std::uint32_t>(k + 1), 1, gap});
    }
    first_opening.reset();
  }
  if (pieces.empty()) return alone(std::move(line));
  pieces.back().end = static_cast<std::uint32_t>(line.size());

  std::vector<Line> out;
  Line carried;  // markup of dropped gaps that opens something: it starts the next line
  const auto drop = [&](const Piece& p) {
    for (std::size_t k = p.begin; k < p.end; ++k) {
      const Item& item = line[k];
      if (item.kind() == Kind::character) continue;
      if (item.kind() == Kind::close && !out.empty()) {
        out.back().push_back(item);
      } else {
        carried.push_back(item);
      }
    }
  };
  bool open = false;
  std::size_t first = 0, last = 0, length = 0;
  const auto finish = [&] {
    open = false;
    const bool trailing_gap = pieces[last].gap;
    if (trailing_gap && last == first) {  // a leading gap that fits no word after it
      drop(pieces[last]);
      return;
    }
    const std::size_t end = trailing_gap ? pieces[last - 1].end : pieces[last].end;
    Line& l = out.emplace_back(std::move(carried));
    carried.clear();
    l.insert(l.end(), line.begin() + static_cast<std::ptrdiff_t>(pieces[first].begin),
             line.begin() + static_cast<std::ptrdiff_t>(end));
    if (trailing_gap) drop(pieces[last]);
  };
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    if (open && length + pieces[p].length > width) {
      finish();
      if (pieces[p].gap) {  // it would open a line that is not the first
        drop(pieces[p]);
        continue;
      }
    }
    if (!open) {
      open = true;
      first = p;
      length = 0;
    }
    length += pieces[p].length;
    last = p;
  }
  if (open) finish();
  if (!carried.empty()) {
    if (out.empty()) out.emplace_back();
    out.back().insert(out.back().end(), carried.begin(), carried.end());
  }
  return out;
}

void Markup::visual(const Item* begin, const Item* end, Line& out) const {
  // The spans and points at this level, each [first, last) of items.
  struct Element {
    const Item* first;
    const Item* last;
    Direction direction;
  };
  std::vector<Element> elements;
  std::vector<char32_t> present;  // characters here that could be taken for stand-ins
  for (const Item* p = begin; p < end;) {
    if (p->kind() == Kind::character) {
      if (is_stand_in_range(p->ch())) present.push_back(p->ch());
      ++p;
    } else if (p->kind() == Kind::open) {
      const Item* q = p + 1;
      for (std::size_t depth = 1; q < end && depth > 0; ++q) {
        if (q->kind() == Kind::open) ++depth;
        if (q->kind() == Kind::close) --depth;
      }
      elements.push_back({p, q, first_strong(p + 1, q)});
      p = q;
    } else {
      elements.push_back({p, p + 1, Direction::neutral});
      ++p;
    }
  }
  std::u32string text;
  if (elements.empty()) {
    for (const Item* p = begin; p < end; ++p) text.push_back(p->ch());
    if (text.empty()) return;
    for (const char32_t c : conversion_.visual_order(text)) out.push_back(character(c));
    return;
  }

  std::sort(present.begin(), present.end());
  StandIns stand_ins(present);
  std::unordered_map<char32_t, std::size_t> element_of;
  std::size_t e = 0;
  for (const Item* p = begin; p < end;) {
    if (p->kind() == Kind::character) {
      text.push_back(p->ch());
      ++p;
    } else {
      const char32_t c = stand_ins.take(elements[e].direction);
      element_of.emplace(c, e);
      text.push_back(c);
      p = elements[e++].last;
    }
  }
  std::vector<bool> placed(elements.size(), false);
  for (const char32_t c : conversion_.visual_order(text)) {
    const auto found = is_stand_in_range(c) ? element_of.find(c) : element_of.end();
    if (found == element_of.end()) {
      out.push_back(character(c));
      continue;
    }
    if (placed[found->second]) throw std::runtime_error("markup repeated by the reordering");
    placed[found->second] = true;
    const Element& el = elements[found->second];
    out.push_back(*el.first);
    if (el.first->kind() == Kind::open) {
      visual(el.first + 1, el.last - 1, out);
      out.push_back(*(el.last - 1));
    }
  }
  for (const bool p : placed) {
    if (!p) throw std::runtime_error("markup lost by the reordering");
  }
}

}  // namespace mirvane::cue
