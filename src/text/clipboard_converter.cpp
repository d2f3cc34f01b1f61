#include "text/clipboard_converter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "base/logging.h"
#include "text/reversed_text.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr std::size_t kTabStop = 8;

constexpr std::size_t kNoWidth = std::numeric_limits<std::size_t>::max();

// The per-character lookups of the hot loops.

// A character that stays with the base before it: a combining class above 0, or a nonspacing
// or enclosing mark of class 0 (Thaana's vowel signs are such marks).
bool joins_cluster(char32_t c) {
  if (ucd::combining_class(c) > 0) return true;
  const ucd::GeneralCategory category = ucd::general_category(c);
  return category == ucd::GeneralCategory::Mn || category == ucd::GeneralCategory::Me;
}

// joins_cluster for the Basic Multilingual Plane: one bit each, taken from the tables once, so
// the test of every character of a line stays in cache.
class BmpMarks {
 public:
  BmpMarks() {
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (joins_cluster(c)) bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }
  bool has(char32_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

 private:
  std::array<std::uint64_t, 0x10000 / 64> bits_{};
};

const BmpMarks& bmp_marks() {
  static const BmpMarks marks;
  return marks;
}

bool is_mark(const BmpMarks& bmp, char32_t c) { return c < 0x10000 ? bmp.has(c) : joins_cluster(c); }

// White_Space holds only TAB..CR and the space below U+0080, and nothing above U+3000.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return c <= 0x3000 && ucd::is_white_space(c);
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t width_from_number(long long n) {
  if (n < 1) throw std::invalid_argument("line length " + std::to_string(n) + " is below 1");
  return static_cast<std::size_t>(n);
}

std::size_t width_from_text(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) throw std::invalid_argument("line length is not a whole number");
  std::size_t value = 0;
  bool saturated = false;
  for (char c : text) {
    if (c < '0' || c > '9') throw std::invalid_argument("line length is not a whole number");
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (kNoWidth - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  if (negative && (value != 0 || saturated)) throw std::invalid_argument("line length is below 1");
  if (saturated) return kNoWidth;
  if (value < 1) throw std::invalid_argument("line length 0 is below 1");
  return value;
}

bool has_cluster(std::u32string_view line, const BmpMarks& bmp) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (is_mark(bmp, line[i])) return true;
  }
  return false;
}

bool is_blank(std::u32string_view line) {
  for (char32_t c : line) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

// Tabs to spaces (stops every 8 columns from the start of the line); CR, VT and FF to one space.
void expand_line(std::u32string_view line, std::u32string& out) {
  out.clear();
  for (char32_t c : line) {
    if (c == U'\t') {
      out.append(kTabStop - out.size() % kTabStop, U' ');
    } else if (c == U'\r' || c == U'\v' || c == U'\f') {
      out.push_back(U' ');
    } else {
      out.push_back(c);
    }
  }
}

// Greedy wrapping of one expanded, non-blank line: hands each output line to `on_line`, in
// order. Every output line is a contiguous range of `line`: the gaps that would open or close a
// line are dropped, and only at those places.
template <typename OnLine>
void wrap_expanded_line(std::u32string_view line, std::size_t width, OnLine&& on_line) {
  bool open = false;
  std::size_t begin = 0, end = 0;
  std::size_t trailing_gap = std::u32string_view::npos;  // start of a gap closing the open line

  const auto finish = [&] {
    const std::size_t stop = trailing_gap == std::u32string_view::npos ? end : trailing_gap;
    // Only a leading gap that fits no word after it can leave a line empty; it goes.
    if (stop > begin) on_line(line.substr(begin, stop - begin));
    open = false;
  };

  std::size_t i = 0;
  while (i < line.size()) {
    const bool gap = line[i] == U' ';
    std::size_t j = i + 1;
    while (j < line.size() && (line[j] == U' ') == gap) ++j;
    if (open && (end - begin) + (j - i) > width) {
      finish();
      if (gap) {  // it would open a line that is not the first
        i = j;
        continue;
      }
    }
    if (!open) {
      open = true;
      begin = i;
    }
    end = j;
    trailing_gap = gap ? i : std::u32string_view::npos;
    i = j;
  }
  if (open) finish();
}

// Shapes a long text in chunks cut just after a space, which joins with neither neighbour, and
// writes each chunk's result back over the text: a result is never longer than its chunk, so
// the text costs no second copy.
void shape_in_place(std::u32string& text, const ArabicShaper& shaper) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t read = 0, written = 0;
  while (read < text.size()) {
    std::size_t end = text.size();
    if (text.size() - read > kChunk) {
      const std::size_t space = text.find(U' ', read + kChunk);
      if (space != std::u32string::npos) end = space + 1;
    }
    const std::u32string shaped = shaper.reshape(std::u32string_view(text).substr(read, end - read));
    if (written + shaped.size() <= end) {
      std::copy(shaped.begin(), shaped.end(), text.begin() + static_cast<std::ptrdiff_t>(written));
      written += shaped.size();
      read = end;
    } else {  // a shaper that lengthens its text: splice, at the cost of moving the rest
      text.replace(written, end - written, shaped);
      written += shaped.size();
      read = written;
    }
  }
  text.resize(written);
}

}  // namespace

std::size_t line_length_width(const LineLength& value) {
  return value.is_text ? width_from_text(value.text) : width_from_number(value.number);
}

std::size_t wrap_width(const LineLength& value) {
  try {
    return line_length_width(value);
  } catch (const std::invalid_argument&) {
    return kFactoryLineLength;
  }
}

ClipboardConverter::ClipboardConverter(ConverterSettings settings, ShaperSlots& shapers, const BidiReorder& bidi)
    : settings_(settings), shapers_(shapers), bidi_(bidi) {}

std::u32string ClipboardConverter::fix_clipboard(std::u32string_view text) const {
  try {
    return convert(text);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not convert the text, so it is kept as it was: ") + e.what());
    return std::u32string(text);
  }
}

ClipboardConverter::Inputs ClipboardConverter::read_inputs() const {
  Inputs inputs;
  inputs.shaper = shapers_.arabic_reshaper_copy_paste.load();
  if (!inputs.shaper) throw std::runtime_error("no shaper for clipboard texts");
  if (settings_.auto_line_break.load()) {
    inputs.wrap_width = wrap_width(*settings_.line_length.get());
  }
  return inputs;
}

std::u32string ClipboardConverter::convert(std::u32string_view text) const {
  const Inputs inputs = read_inputs();
  return convert(text, is_text_visually_reversed(text), inputs);
}

std::u32string ClipboardConverter::convert(std::u32string_view text, bool reversed, const Inputs& inputs) const {
  std::u32string shaped;
  if (reversed) {
    shaped = inputs.shaper->reshape(restore_logical_order(text));
  } else {
    shaped = inputs.shaper->reshape(text);
  }
  if (inputs.wrap_width > 0) shaped = word_wrap(shaped, inputs.wrap_width);
  return lines_in_visual_order(shaped);
}

void ClipboardConverter::convert_consuming(std::u32string text, bool reversed, const Inputs& inputs,
                                           const BidiReorder::Sink& sink) const {
  if (reversed) text = restore_logical_order(text);
  shape_in_place(text, *inputs.shaper);
  constexpr std::size_t kPiece = 64 * 1024;
  if (inputs.wrap_width > 0 && text.find(U'\n') == std::u32string::npos) {
    // One line wrapped where it stands: expanded in place unless a tab widens it, then each
    // output line put in visual order and gathered into pieces.
    if (is_blank(text)) return;
    if (text.find(U'\t') == std::u32string::npos) {
      for (char32_t& c : text) {
        if (c == U'\r' || c == U'\v' || c == U'\f') c = U' ';
      }
    } else {
      std::u32string expanded;
      expand_line(text, expanded);
      text = std::move(expanded);
    }
    std::u32string piece;
    bool first = true;
    wrap_expanded_line(text, inputs.wrap_width, [&](std::u32string_view line) {
      if (!first) piece.push_back(U'\n');
      first = false;
      piece += lines_in_visual_order(line);
      if (piece.size() >= kPiece) {
        sink(piece);
        piece.clear();
      }
    });
    if (!piece.empty()) sink(piece);
    return;
  }
  if (inputs.wrap_width > 0) text = word_wrap(text, inputs.wrap_width);
  const BmpMarks& bmp = bmp_marks();
  if (text.find(U'\n') == std::u32string::npos) {
    if (has_cluster(text, bmp)) {
      bidi_.reorder_clusters_to(text, sink);
    } else if (!text.empty()) {
      bidi_.reorder_to(text, sink);
    }
    return;
  }
  // Wrapped: line by line, gathered into pieces, so the result is not held beside the text.
  std::u32string piece;
  for (std::size_t pos = 0;;) {
    const std::size_t lf = text.find(U'\n', pos);
    const std::size_t stop = lf == std::u32string::npos ? text.size() : lf;
    piece += lines_in_visual_order(std::u32string_view(text).substr(pos, stop - pos));
    if (lf == std::u32string::npos) break;
    piece.push_back(U'\n');
    if (piece.size() >= kPiece) {
      sink(piece);
      piece.clear();
    }
    pos = lf + 1;
  }
  if (!piece.empty()) sink(piece);
}

std::u32string ClipboardConverter::restore_logical_order(std::u32string_view visual) const {
  // Visual text keeps each mark after its letter, as it is drawn: the marks stay there.
  std::u32string logical;
  logical.reserve(visual.size());
  bidi_.reorder_clusters_to(visual, [&logical](std::u32string_view piece) { logical.append(piece); });
  return logical;
}

bool ClipboardConverter::is_text_visually_reversed(std::u32string_view text) {
  return is_visually_reversed(text);
}

std::u32string ClipboardConverter::word_wrap(std::u32string_view text, std::size_t width) {
  if (width < 1) throw std::invalid_argument("line length 0 is below 1");
  std::u32string out;
  out.reserve(text.size());
  std::u32string expanded;  // reused for every line
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lf = text.find(U'\n', pos);
    const std::size_t stop = lf == std::u32string_view::npos ? text.size() : lf;
    const std::u32string_view line = text.substr(pos, stop - pos);
    if (!is_blank(line)) {
      expand_line(line, expanded);
      bool emitted = false;
      wrap_expanded_line(expanded, width, [&](std::u32string_view wrapped) {
        if (emitted) out.push_back(U'\n');
        out.append(wrapped);
        emitted = true;
      });
    }
    if (lf == std::u32string_view::npos) break;
    out.push_back(U'\n');
    pos = lf + 1;
  }
  return out;
}

std::u32string ClipboardConverter::lines_in_visual_order(std::u32string_view text) const {
  std::u32string out;
  out.reserve(text.size());
  const BmpMarks& bmp = bmp_marks();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  for (;;) {
    // One scan finds the line's end and whether a mark joins a cluster (a mark after the first
    // character).
    std::size_t stop = pos;
    bool clusters = false;
    if (stop < size && text[stop] != U'\n') ++stop;
    for (; stop < size; ++stop) {
      const char32_t c = text[stop];
      if (c == U'\n') break;
      if (is_mark(bmp, c)) {
        clusters = true;
        stop = text.find(U'\n', stop);
        if (stop == std::u32string_view::npos) stop = size;
        break;
      }
    }
    const std::u32string_view line = text.substr(pos, stop - pos);
    if (clusters) {
      bidi_.reorder_clusters_to(line, [&out](std::u32string_view piece) { out.append(piece); });
    } else if (!line.empty()) {
      bidi_.reorder_append(line, out);
    }
    if (stop == size) break;
    out.push_back(U'\n');
    pos = stop + 1;
  }
  return out;
}

bool ClipboardConverter::has_rtl_diacritics(std::u32string_view text) {
  for (char32_t c : text) {
    // Cantillation U+0591-U+05AF and nikud U+05B0-U+05C7 are adjacent; tashkil U+064B-U+065F.
    if ((c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F)) return true;
  }
  return false;
}

}  // namespace mirvane
