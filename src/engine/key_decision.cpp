#include "engine/key_decision.h"

#include <utility>

#include "engine/key_classification.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr std::string_view kLamAlefKey = "\u0644\u0627";
const std::optional<std::vector<char32_t>> kBuiltInSpecials;

// The mirror of a one-character bracket name, as a key name that outlives the call; empty for
// any other character.
std::string_view mirrored_bracket_key(char32_t c) {
  static constexpr std::string_view kBrackets = "()[]{}<>";
  const char32_t mirrored = mirror_bracket(c);
  if (mirrored == c) return {};
  return kBrackets.substr(kBrackets.find(static_cast<char>(mirrored)), 1);
}

// A separator that keeps a number whole when one stands between two digits ("2.1", "12:30",
// "1,000", "6/7", "1-2"): the Algorithm's common and European separators.
bool is_number_separator(char32_t c, bool after_arabic) {
  if (after_arabic && (c == '+' || c == '-')) return false;
  return c == '.' || c == ',' || c == ':' || c == '/' || c == '+' || c == '-' || c == 0x060C || c == 0x00A0;
}

bool is_opening_bracket(char32_t c) { return c == '(' || c == '[' || c == '{' || c == '<'; }

void close_runs(const KeySettings& settings, TypingState& s, std::string_view name, Corrections& out) {
  if (settings.fix_numbers) finish_run(s.numbers_counter, name, out);
  if (settings.fix_non_right_to_left) finish_run(s.non_right_to_left_counter, name, out);
}

// A neutral key that is about to be moved to the line start: remembers the run it closes, or
// adds itself to the neutrals of one closed before.
void note_neutral(const KeySettings& settings, TypingState& s, char32_t neutral) {
  TypingState::ClosedRun& run = s.closed_run;
  if (s.non_right_to_left_counter > 0 && settings.fix_non_right_to_left) {
    run = {};
    run.length = s.non_right_to_left_counter;
  } else if (s.numbers_counter > 0 && settings.fix_numbers && is_number_separator(neutral, s.after_arabic)) {
    run = {};
    run.length = s.numbers_counter;
    run.number = true;
  } else if (run.length == 0 || run.number ||
             run.neutral_count == static_cast<int>(run.neutrals.size())) {
    run = {};
    return;
  }
  run.neutrals[static_cast<std::size_t>(run.neutral_count++)] = neutral;
}

// The key (a letter or digit) shows that the closed run goes on: it landed at the line start,
// left of the neutrals. Take it and the neutrals away, step to the run's right end and type
// the neutrals and the key there. Returns the length of the run now open.
int reopen_run(TypingState& s, std::string_view name, Corrections& out) {
  const TypingState::ClosedRun run = s.closed_run;
  s.closed_run = {};
  out.tap("backspace");
  out.tap("delete", run.neutral_count);
  out.tap("right", run.length);
  out.type_text(std::u32string_view(run.neutrals.data(), static_cast<std::size_t>(run.neutral_count)));
  out.tap(name);
  out.log("Joined the run after its separator");
  for (int i = 0; i < run.neutral_count; ++i)
    if (is_opening_bracket(run.neutrals[static_cast<std::size_t>(i)])) ++s.run_brackets;
  return run.length + run.neutral_count + 1;
}

bool reopens_latin_run(const TypingState& s) { return s.closed_run.length > 0 && !s.closed_run.number; }

bool reopens_number(const TypingState& s) {
  return s.closed_run.length > 0 && (!s.closed_run.number || s.closed_run.neutral_count == 1);
}

void decide_character(const KeyEvent& key, char32_t c, bool letter_at_caret, const KeySettings& settings,
                      TypingState& s, Corrections& out) {
  const std::string_view name = key.name;
  if (letter_at_caret && ucd::is_mark(c) && (is_hebrew_char(c) || is_thaana_char(c))) {
    // The mark landed left of its letter. It goes right after it instead: Right steps over the
    // letter (and over the marks it has where Right steps by letter; where it steps by code
    // point a second mark lands before the first, still on its letter: no key sequence reaches
    // the end of the marks in both kinds of application). Then back to the line start, left of
    // the letter, where the caret stays while right-to-left text is typed.
    out.tap("backspace");
    out.tap("right");
    out.tap(name);
    out.tap("home");
    s.buffer.clear();
    ++s.chars_on_new_line;
    s.letter_at_caret = true;
    out.log("Put the mark after its letter");
    return;
  }
  if (is_digit_char(c)) {
    if (settings.fix_non_right_to_left && s.non_right_to_left_counter > 0 && !ucd::is_white_space(c)) {
      // After a Latin letter a digit belongs to the word ("MP3", "H264").
      ++s.non_right_to_left_counter;
    } else if (reopens_number(s) && !ucd::is_white_space(c)) {
      const bool latin = !s.closed_run.number;
      const int length = reopen_run(s, name, out);
      (latin ? s.non_right_to_left_counter : s.numbers_counter) = length;
    } else {
      // A digit does not close an open digit run.
      if (settings.fix_non_right_to_left) finish_run(s.non_right_to_left_counter, name, out);
      ++s.numbers_counter;
      s.closed_run = {};
    }
    s.buffer.clear();
    out.log("Cleared buffer after number");
    return;
  }
  if (is_bracket_char(c)) {
    if (!is_opening_bracket(c) && s.run_brackets > 0 && s.non_right_to_left_counter > 0 &&
        settings.fix_non_right_to_left) {
      // It closes a bracket of the Latin run it ends: it stays there, unmirrored.
      --s.run_brackets;
      ++s.non_right_to_left_counter;
      return;
    }
    if (is_opening_bracket(c) && settings.fix_special_characters) note_neutral(settings, s, c);
    else s.closed_run = {};
    close_runs(settings, s, name, out);
    if (settings.fix_special_characters) {
      out.tap("backspace");
      out.tap(mirrored_bracket_key(c));
    }
    out.tap("left");
    s.buffer.clear();
    out.log("Cleared buffer after brackets");
    return;
  }
  if (is_right_to_left_char(c)) {
    s.closed_run = {};
    s.run_brackets = 0;
    s.after_arabic = is_arabic_script_char(c);
  }
  if (is_thaana_char(c)) {
    close_runs(settings, s, name, out);
    out.tap("left");
    s.buffer.clear();
    ++s.chars_on_new_line;
    s.letter_at_caret = ucd::is_letter(c);
    out.log("Fixed Maldivian char");
  } else if (is_hebrew_char(c)) {
    close_runs(settings, s, name, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    s.letter_at_caret = ucd::is_letter(c);
    out.queue_left();
    out.log_hebrew(s.on_post_enter_line, s.chars_on_new_line);
  } else if (is_arabic_script_char(c)) {
    close_runs(settings, s, name, out);
    ArabicStage stage;
    stage.was_empty = s.buffer.empty();
    stage.previous_is_lam = !s.buffer.empty() && s.buffer.back() == kLam && is_ligature_alef(c);
    stage.tashkeel = settings.tashkeel;
    s.buffer.push_back(c);
    out.arabic_letter(stage);
    ++s.chars_on_new_line;
    out.log("Fixed arabic char on windows");
  } else if (is_special_char(c, settings.special_characters ? *settings.special_characters : kBuiltInSpecials)) {
    if (settings.fix_special_characters) note_neutral(settings, s, c);
    else s.closed_run = {};
    close_runs(settings, s, name, out);
    if (settings.fix_special_characters) {
      out.tap("left");
      s.buffer.clear();
      out.log("Cleared buffer after non-arabic letter");
    }
  } else if (ucd::is_letter(c)) {
    s.after_arabic = false;
    if (settings.fix_non_right_to_left && s.numbers_counter > 0) {
      // A number followed by a letter ("3D") is one left-to-right word.
      s.non_right_to_left_counter += s.numbers_counter;
      s.numbers_counter = 0;
    }
    if (reopens_latin_run(s)) s.non_right_to_left_counter = reopen_run(s, name, out);
    else ++s.non_right_to_left_counter;
    s.buffer.clear();
  } else {
    s.closed_run = {};
  }
}

}  // namespace

void drop_last(TypingState& s) {
  if (!s.buffer.empty()) s.buffer.pop_back();
  if (s.numbers_counter > 0) --s.numbers_counter;
  if (s.non_right_to_left_counter > 0) --s.non_right_to_left_counter;
  s.closed_run = {};
}

void finish_run(int& run_counter, std::string_view name, Corrections& out) {
  if (run_counter == 0) return;
  // The key landed at the run's right end: take it back and type it at the line start instead.
  // The lam-alef key inserted two letters; both go.
  out.tap("backspace");
  if (name == kLamAlefKey) out.tap("backspace");
  out.tap("home");
  out.tap(name);
  run_counter = 0;
}

void decide_key(const KeyEvent& key, bool ctrl, const KeySettings& settings, TypingState& s, Corrections& out) {
  const std::string_view name = key.name;
  const KeyChars chars = key_chars(name);
  const bool letter_at_caret = std::exchange(s.letter_at_caret, false);
  if (chars.count == 2) {
    out.log("Special key pressed");
    if (name == kLamAlefKey && !ctrl) {
      close_runs(settings, s, name, out);
      s.closed_run = {};
      out.arabic_two_letters();
    }
    return;
  }
  if (ctrl) {
    // With Ctrl held only the letter rule applies, to every letter.
    if (chars.count == 1 && ucd::is_letter(chars.first)) {
      ++s.non_right_to_left_counter;
      s.buffer.clear();
    }
    return;
  }
  if (name == "enter") {
    close_runs(settings, s, name, out);
    s.closed_run = {};
    s.run_brackets = 0;
    s.line_history.emplace_back(s.chars_on_new_line, std::move(s.buffer));
    s.buffer.clear();
    s.on_post_enter_line = true;
    s.chars_on_new_line = 0;
    s.counter = 0;
    s.max_counter = 0;
    out.log("Clear buffer after enter");
    // The application broke the line at the caret; break it at the line's end instead.
    out.tap("backspace");
    out.tap("end");
    out.tap("enter");
    out.log("I fixed your enter");
    return;
  }
  if (name == "space") {
    note_neutral(settings, s, U' ');
    close_runs(settings, s, name, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    out.log("Clear buffer after space");
    out.queue_left();
    out.log("I pressed left for you");
    return;
  }
  if (name == "backspace") {
    if (settings.backspace_intercepted) return;
    drop_last(s);
    // The last character typed lies right of the caret.
    out.tap("right");
    out.tap("backspace");
    out.log("I fixed your backspace");
    s.counter = 0;
    s.max_counter = 0;
    return;
  }
  if (name == "delete") {
    drop_last(s);
    return;
  }
  if (chars.count == 1) decide_character(key, chars.first, letter_at_caret, settings, s, out);
}

}  // namespace mirvane
