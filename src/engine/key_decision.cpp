#include "engine/key_decision.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/key_classification.h"
#include "text/ucd.h"

namespace mirvane {
namespace {

constexpr std::string_view kShaperMissing = "the continuous-typing shaper is not loaded";
const std::optional<std::vector<char32_t>> kBuiltInSpecials;

// How an Arabic letter's re-typing goes, decided with the state it was typed in.
struct ArabicStage {
  bool was_empty = false;        // the letter starts a word
  bool previous_is_lam = false;  // lam then an alef: the pair may become one ligature
  bool tashkeel = false;         // the whole word is re-typed
};

// The key being answered, as the steps send it again: a key word, or the characters it types.
struct TypedKey {
  std::string_view word;
  std::u32string_view chars;

  void tap(KeySteps& out) const {
    if (word.empty()) out.tap_chars(chars);
    else out.tap(word);
  }
  bool is_lam_alef() const { return chars == U"\u0644\u0627"; }
};

std::string hebrew_note(std::int64_t on_new_line, std::int64_t chars) {
  return std::string("Fixed hebrew char | on_new_line=") + (on_new_line ? "True" : "False") +
         " chars=" + std::to_string(chars);
}

// Closes one run (digits or left-to-right letters) that `run_counter` counts: the key that
// ended it landed at the run's right end and goes to the line start instead.
void finish_run(int& run_counter, const TypedKey& key, KeySteps& out) {
  if (run_counter == 0) return;
  // The lam-alef key inserted two letters; both go.
  out.tap("backspace");
  if (key.is_lam_alef()) out.tap("backspace");
  out.tap("home");
  key.tap(out);
  run_counter = 0;
}

// Types each glyph and steps left of it, so glyphs given in logical order end up right to left
// with the caret at the word's left end.
void type_right_to_left(KeySteps& out, std::u32string_view glyphs) {
  for (const char32_t& glyph : glyphs) {
    out.text(std::u32string_view(&glyph, 1));
    out.tap("left");
  }
}

// The glyphs of the word as it was before its last letter, as the previous key shaped it.
std::u32string_view shaped_before_last(ArabicShaping& shaping, std::u32string_view word) {
  const std::u32string_view before = word.substr(0, word.size() - 1);
  if (shaping.cached_by != shaping.shaper || std::u32string_view(shaping.word) != before) {
    shaping.cached_by = shaping.shaper;
    shaping.word.assign(before);
    shaping.shaped = shaping.shaper->reshape(before);
  }
  return shaping.shaped;
}

// The re-typing of the word after an Arabic letter was added to it (`word`, the buffer now),
// queued for the injection worker.
void retype_arabic(const ArabicStage& stage, std::u32string_view word, ArabicShaping& shaping, KeyDecision& d) {
  if (shaping.source) shaping.shaper = shaping.source->load();
  if (!shaping.shaper) {
    d.failure = kShaperMissing;
    return;
  }
  std::u32string shaped = shaping.shaper->reshape(word);
  std::size_t on_screen = 0;
  bool unchanged = false;
  if (!stage.was_empty) {
    const std::u32string_view before = shaped_before_last(shaping, word);
    on_screen = before.size();
    unchanged = std::u32string_view(shaped) == before;
  }
  KeySteps& out = d.queued;
  if (stage.was_empty) {
    // The raw letter is the whole word.
    out.tap("backspace");
    type_right_to_left(out, shaped);
    d.note("Fixed one char - arabic");
  } else if (stage.tashkeel) {
    // Diacritics change the glyph count, so the whole word on screen is re-typed.
    out.tap("backspace");
    for (std::size_t i = 0; i < on_screen; ++i) {
      out.tap("right");
      out.tap("backspace");
    }
    type_right_to_left(out, shaped);
  } else if (unchanged) {
    // The key changed nothing the profile shows (a haraka it drops): the glyphs on screen stay
    // right, only the raw key goes; re-typing the last two would type the previous one twice.
    out.tap("backspace");
  } else if (stage.previous_is_lam && !shaped.empty() && is_lam_alef_ligature(shaped.back())) {
    // Lam and alef became one ligature: the lam glyph on screen gives way to it. Every alef that
    // forms the ligature (plain, with madda, with hamza above or below) takes this path; as the
    // previous letter's form, the ligature's neighbour would otherwise be typed twice.
    out.tap("backspace");
    out.tap("right");
    out.tap("backspace");
    const std::u32string_view ligature(&shaped.back(), 1);
    out.press_chars(ligature);
    out.release_chars(ligature);
    out.tap("left");
  } else {
    // The previous letter's new form and the new letter's form.
    out.tap("backspace");
    out.tap("right");
    out.tap("backspace");
    type_right_to_left(out, std::u32string_view(shaped).substr(shaped.size() > 2 ? shaped.size() - 2 : 0));
  }
  if (!stage.was_empty) d.note("Fixed the letters  - arabic");
  shaping.cached_by = shaping.shaper;
  shaping.word.assign(word);
  shaping.shaped = std::move(shaped);
}

// The lam-alef key: the application inserted both letters; they are re-typed at once, shaped
// with the word.
void retype_two_letters(const KeyChars& chars, ArabicShaping& shaping, TypingState& s, KeyDecision& d) {
  KeySteps& out = d.now;
  d.context = "Failed to fix 2 letter arbic special key, Error: ";
  out.tap("backspace");
  out.tap("backspace");
  const bool was_empty = s.buffer.empty();
  s.buffer.push_back(chars.first);
  s.buffer.push_back(chars.second);
  if (!was_empty) {
    out.tap("right");
    out.tap("backspace");
  }
  if (shaping.source) shaping.shaper = shaping.source->load();
  if (!shaping.shaper) {
    d.failure = kShaperMissing;
    return;
  }
  const std::u32string shaped = shaping.shaper->reshape(s.buffer);
  const std::size_t take = std::min<std::size_t>(shaped.size(), was_empty ? 1 : 2);
  type_right_to_left(out, std::u32string_view(shaped).substr(shaped.size() - take));
}

// A separator that keeps a number whole when one stands between two digits ("2.1", "12:30",
// "1,000", "6/7", "1-2"): the Algorithm's common and European separators.
bool is_number_separator(char32_t c, bool after_arabic) {
  if (after_arabic && (c == '+' || c == '-')) return false;
  return c == '.' || c == ',' || c == ':' || c == '/' || c == '+' || c == '-' || c == 0x060C || c == 0x00A0;
}

bool is_opening_bracket(char32_t c) { return c == '(' || c == '[' || c == '{' || c == '<'; }

void close_runs(const KeySettings& settings, TypingState& s, const TypedKey& key, KeySteps& out) {
  if (settings.fix_numbers) finish_run(s.numbers_counter, key, out);
  if (settings.fix_non_right_to_left) finish_run(s.non_right_to_left_counter, key, out);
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
int reopen_run(TypingState& s, const TypedKey& key, KeyDecision& d) {
  const TypingState::ClosedRun run = s.closed_run;
  s.closed_run = {};
  KeySteps& out = d.now;
  out.tap("backspace");
  out.tap("delete", run.neutral_count);
  out.tap("right", run.length);
  out.text(std::u32string_view(run.neutrals.data(), static_cast<std::size_t>(run.neutral_count)));
  key.tap(out);
  d.note("Joined the run after its separator");
  for (int i = 0; i < run.neutral_count; ++i)
    if (is_opening_bracket(run.neutrals[static_cast<std::size_t>(i)])) ++s.run_brackets;
  return run.length + run.neutral_count + 1;
}

bool reopens_latin_run(const TypingState& s) { return s.closed_run.length > 0 && !s.closed_run.number; }

bool reopens_number(const TypingState& s) {
  return s.closed_run.length > 0 && (!s.closed_run.number || s.closed_run.neutral_count == 1);
}

void decide_character(const TypedKey& name, char32_t c, bool letter_at_caret, const KeySettings& settings,
                      ArabicShaping& shaping, TypingState& s, KeyDecision& d) {
  KeySteps& out = d.now;
  if (letter_at_caret && ucd::is_mark(c) && (is_hebrew_char(c) || is_thaana_char(c))) {
    // The mark landed left of its letter. It goes right after it instead: Right steps over the
    // letter (and over the marks it has where Right steps by letter; where it steps by code
    // point a second mark lands before the first, still on its letter: no key sequence reaches
    // the end of the marks in both kinds of application). Then back to the line start, left of
    // the letter, where the caret stays while right-to-left text is typed.
    out.tap("backspace");
    out.tap("right");
    name.tap(out);
    out.tap("home");
    s.buffer.clear();
    ++s.chars_on_new_line;
    s.letter_at_caret = true;
    d.note("Put the mark after its letter");
    return;
  }
  if (is_digit_char(c)) {
    if (settings.fix_non_right_to_left && s.non_right_to_left_counter > 0 && !ucd::is_white_space(c)) {
      // After a Latin letter a digit belongs to the word ("MP3", "H264").
      ++s.non_right_to_left_counter;
    } else if (reopens_number(s) && !ucd::is_white_space(c)) {
      const bool latin = !s.closed_run.number;
      const int length = reopen_run(s, name, d);
      (latin ? s.non_right_to_left_counter : s.numbers_counter) = length;
    } else {
      // A digit does not close an open digit run.
      if (settings.fix_non_right_to_left) finish_run(s.non_right_to_left_counter, name, out);
      ++s.numbers_counter;
      s.closed_run = {};
    }
    s.buffer.clear();
    d.note("Cleared buffer after number");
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
      const char32_t mirrored = mirror_bracket(c);
      out.tap_chars(std::u32string_view(&mirrored, 1));
    }
    out.tap("left");
    s.buffer.clear();
    d.note("Cleared buffer after brackets");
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
    d.note("Fixed Maldivian char");
  } else if (is_hebrew_char(c)) {
    close_runs(settings, s, name, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    s.letter_at_caret = ucd::is_letter(c);
    d.queued.tap("left");
    d.note(hebrew_note, s.on_post_enter_line, s.chars_on_new_line);
  } else if (is_arabic_script_char(c)) {
    close_runs(settings, s, name, out);
    ArabicStage stage;
    stage.was_empty = s.buffer.empty();
    stage.previous_is_lam = !s.buffer.empty() && s.buffer.back() == kLam && is_ligature_alef(c);
    stage.tashkeel = settings.tashkeel;
    s.buffer.push_back(c);
    ++s.chars_on_new_line;
    retype_arabic(stage, s.buffer, shaping, d);
    d.note("Fixed arabic char on windows");
  } else if (is_special_char(c, settings.special_characters ? *settings.special_characters : kBuiltInSpecials)) {
    if (settings.fix_special_characters) note_neutral(settings, s, c);
    else s.closed_run = {};
    close_runs(settings, s, name, out);
    if (settings.fix_special_characters) {
      out.tap("left");
      s.buffer.clear();
      d.note("Cleared buffer after non-arabic letter");
    }
  } else if (ucd::is_letter(c)) {
    s.after_arabic = false;
    if (settings.fix_non_right_to_left && s.numbers_counter > 0) {
      // A number followed by a letter ("3D") is one left-to-right word.
      s.non_right_to_left_counter += s.numbers_counter;
      s.numbers_counter = 0;
    }
    if (reopens_latin_run(s)) s.non_right_to_left_counter = reopen_run(s, name, d);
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

void decide_key(const KeyEvent& key, bool ctrl, const KeySettings& settings, ArabicShaping& shaping,
                TypingState& s, KeyDecision& d) {
  const KeyChars chars = key_chars(key);
  const std::string_view name = key.count > 0 ? std::string_view{} : key_word(key.key);
  const TypedKey typed_key{name, key.text()};
  KeySteps& out = d.now;
  const bool letter_at_caret = std::exchange(s.letter_at_caret, false);
  if (chars.count == 2) {
    d.note("Special key pressed");
    if (key.text() == U"\u0644\u0627" && !ctrl) {
      close_runs(settings, s, typed_key, out);
      s.closed_run = {};
      retype_two_letters(chars, shaping, s, d);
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
  if (key.key == Key::Enter) {
    close_runs(settings, s, typed_key, out);
    s.closed_run = {};
    s.run_brackets = 0;
    s.line_history.emplace_back(s.chars_on_new_line, std::move(s.buffer));
    s.buffer.clear();
    s.on_post_enter_line = true;
    s.chars_on_new_line = 0;
    s.counter = 0;
    s.max_counter = 0;
    d.note("Clear buffer after enter");
    // The application broke the line at the caret; break it at the line's end instead.
    out.tap("backspace");
    out.tap("end");
    out.tap("enter");
    d.note("I fixed your enter");
    return;
  }
  if (key.key == Key::Space) {
    note_neutral(settings, s, U' ');
    close_runs(settings, s, typed_key, out);
    s.buffer.clear();
    ++s.chars_on_new_line;
    d.note("Clear buffer after space");
    d.queued.tap("left");
    d.note("I pressed left for you");
    return;
  }
  if (key.key == Key::Backspace) {
    if (settings.backspace_intercepted) return;
    drop_last(s);
    // The last character typed lies right of the caret.
    out.tap("right");
    out.tap("backspace");
    d.note("I fixed your backspace");
    s.counter = 0;
    s.max_counter = 0;
    return;
  }
  if (key.key == Key::Delete) {
    drop_last(s);
    return;
  }
  if (chars.count == 1) decide_character(typed_key, chars.first, letter_at_caret, settings, shaping, s, d);
}

}  // namespace mirvane
