/*
 * Keeps a text as a list of lines and edits it at a caret. key() turns a key name into an
 * insertion, a caret move or one of the private edits, and insert() uses the same split_line() as
 * Enter. There is always at least one line, and column_ never exceeds the length of the caret's
 * line; every edit and move has to keep both true.
 */
#include "platform/sim/sim_text_field.h"

#include <algorithm>

#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {

void SimTextField::insert(std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' || c == U'\n') {
      // Skips the "\n" of a "\r\n" pair, which would otherwise split the line twice.
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      split_line();
      continue;
    }
    lines_[line_].insert(column_, 1, c);
    ++column_;
  }
}

void SimTextField::key(std::string_view name, const Modifiers& held) {
  if (held.ctrl || held.alt) return;
  if (!is_key_word(name)) {
    insert(utf8_to_u32(name));
    return;
  }
  // split_line() can move the lines in memory, so this reference must not be used after a call to
  // it.
  std::u32string& line = lines_[line_];
  if (name == "space") {
    insert(U" ");
  } else if (name == "tab") {
    insert(U"\t");
  } else if (name == "enter") {
    split_line();
  } else if (name == "backspace") {
    erase_before_caret();
  } else if (name == "delete") {
    erase_after_caret();
  } else if (name == "left") {
    if (column_ > 0) {
      // In clusters mode the caret goes on to the left while it stands before a mark: behind a
      // letter with two marks it goes from column 3 to 0.
      --column_;
      while (steps_ == CaretSteps::clusters && column_ > 0 && ucd::is_mark(line[column_])) --column_;
    } else if (line_ > 0) {
      --line_;
      column_ = lines_[line_].size();
    }
  } else if (name == "right") {
    if (column_ < line.size()) {
      ++column_;
      while (steps_ == CaretSteps::clusters && column_ < line.size() && ucd::is_mark(line[column_])) ++column_;
    } else if (line_ + 1 < lines_.size()) {
      ++line_;
      column_ = 0;
    }
  } else if (name == "home") {
    column_ = 0;
  } else if (name == "end") {
    column_ = line.size();
  } else if (name == "up") {
    if (line_ > 0) {
      --line_;
      // A caret at column 5 lands at column 2 of a two-character line, and the old column is not
      // remembered for the next move.
      column_ = std::min(column_, lines_[line_].size());
    }
  } else if (name == "down") {
    if (line_ + 1 < lines_.size()) {
      ++line_;
      column_ = std::min(column_, lines_[line_].size());
    }
  }
}

std::u32string SimTextField::text() const {
  std::u32string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += U'\n';
    out += lines_[i];
  }
  return out;
}

void SimTextField::split_line() {
  std::u32string rest = lines_[line_].substr(column_);
  lines_[line_].erase(column_);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line_) + 1, std::move(rest));
  ++line_;
  column_ = 0;
}

void SimTextField::erase_before_caret() {
  if (column_ > 0) {
    lines_[line_].erase(column_ - 1, 1);
    --column_;
  } else if (line_ > 0) {
    // Taken before the append, since the caret belongs where the lines meet: joining "ab" and "cd"
    // puts it at column 2.
    const std::size_t joined_at = lines_[line_ - 1].size();
    lines_[line_ - 1] += lines_[line_];
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line_));
    --line_;
    column_ = joined_at;
  }
}

void SimTextField::erase_after_caret() {
  std::u32string& line = lines_[line_];
  if (column_ < line.size()) {
    line.erase(column_, 1);
  } else if (line_ + 1 < lines_.size()) {
    line += lines_[line_ + 1];
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line_) + 1);
  }
}

}  // namespace mirvane
