#include <exception>
#include <string>

#include "base/logging.h"
#include "engine/typing_engine.h"
#include "text/utf.h"

namespace mirvane {
namespace {

// Types each glyph and steps left of it, so glyphs given in logical order end up right to left
// with the caret at the word's left end.
void type_right_to_left(KeyboardHook& hook, std::u32string_view glyphs) {
  for (const char32_t& glyph : glyphs) {
    hook.type_text(std::u32string_view(&glyph, 1));
    hook.tap("left");
  }
}

}  // namespace

std::u32string_view TypingEngine::shaped_before_last(const std::shared_ptr<const ArabicShaper>& shaper) {
  const std::u32string_view before = std::u32string_view(word_).substr(0, word_.size() - 1);
  ShapingCache& cache = shaping_cache_;
  if (cache.shaper != shaper || std::u32string_view(cache.word) != before) {
    cache.shaper = shaper;
    cache.word.assign(before);
    cache.shaped = shaper->reshape(before);
  }
  return cache.shaped;
}

void TypingEngine::queue_arabic(const ArabicStage& stage) {
  const auto shaper = continuous_shaper();
  std::u32string shaped = shaper->reshape(word_);
  KeyboardHook& hook = hook_;

  // The word as it was before this letter, as the previous key shaped it (while the word has not
  // changed since, it is not shaped again).
  std::size_t on_screen = 0;
  bool unchanged = false;
  if (!stage.was_empty) {
    const std::u32string_view before = shaped_before_last(shaper);
    on_screen = before.size();
    unchanged = std::u32string_view(shaped) == before;
  }
  shaping_cache_.shaper = shaper;
  shaping_cache_.word.assign(word_);
  shaping_cache_.shaped.assign(shaped);

  if (stage.was_empty) {
    // The raw letter is the whole word.
    inject_queue_.enqueue([&hook, glyphs = std::move(shaped)] {
      hook.tap("backspace");
      type_right_to_left(hook, glyphs);
    });
    log_note("Fixed one char - arabic");
    return;
  }

  if (stage.tashkeel) {
    // Diacritics change the glyph count, so the whole word on screen is re-typed.
    inject_queue_.enqueue([&hook, on_screen, glyphs = std::move(shaped)] {
      hook.tap("backspace");
      for (std::size_t i = 0; i < on_screen; ++i) {
        hook.tap("right");
        hook.tap("backspace");
      }
      type_right_to_left(hook, glyphs);
    });
  } else if (unchanged) {
    // The key changed nothing the profile shows (a haraka it drops): the glyphs on screen stay
    // right, only the raw key goes; re-typing the last two would type the previous one twice.
    inject_queue_.enqueue([&hook] { hook.tap("backspace"); });
  } else if (stage.previous_is_lam && !shaped.empty() && is_lam_alef_ligature(shaped.back())) {
    // Lam and alef became one ligature: the lam glyph on screen gives way to it. Every alef that
    // forms the ligature (plain, with madda, with hamza above or below) takes this path; as the
    // previous letter's form, the ligature's neighbour would otherwise be typed twice.
    std::string ligature;
    append_utf8(ligature, shaped.back());
    MacroSender& sender = macro_sender_;
    inject_queue_.enqueue([&hook, &sender, ligature = std::move(ligature)] {
      hook.tap("backspace");
      hook.tap("right");
      hook.tap("backspace");
      sender.press(ligature);
      sender.release(ligature);
      hook.tap("left");
    });
  } else {
    // The previous letter's new form and the new letter's form.
    if (shaped.size() > 2) shaped.erase(0, shaped.size() - 2);
    inject_queue_.enqueue([&hook, glyphs = std::move(shaped)] {
      hook.tap("backspace");
      hook.tap("right");
      hook.tap("backspace");
      type_right_to_left(hook, glyphs);
    });
  }
  log_note("Fixed the letters  - arabic");
}

void TypingEngine::fix_arabic_letters(const KeyEvent& key) {
  const KeyChars chars = key_chars(key.name);
  if (chars.count != 1) return;
  ArabicStage stage;
  {
    std::lock_guard lock(buffer_lock_);
    TypingState& s = state_;
    stage.was_empty = s.buffer.empty();
    stage.previous_is_lam = !s.buffer.empty() && s.buffer.back() == kLam && is_ligature_alef(chars.first);
    stage.tashkeel = settings_.tashkeel_in_continuous_writing.load() != 0;
    s.buffer.push_back(chars.first);
    word_.assign(s.buffer);
  }
  queue_arabic(stage);
}

void TypingEngine::fix_arabic_two_letters(const KeyEvent& key) {
  try {
    const KeyChars chars = key_chars(key.name);
    // The application inserted both letters.
    hook_.tap("backspace");
    hook_.tap("backspace");
    bool was_empty;
    {
      std::lock_guard lock(buffer_lock_);
      was_empty = state_.buffer.empty();
      state_.buffer.push_back(chars.first);
      state_.buffer.push_back(chars.second);
      word_.assign(state_.buffer);
    }
    if (!was_empty) {
      hook_.tap("right");
      hook_.tap("backspace");
    }
    const std::u32string shaped = continuous_shaper()->reshape(word_);
    const std::size_t take = std::min<std::size_t>(shaped.size(), was_empty ? 1 : 2);
    type_right_to_left(hook_, std::u32string_view(shaped).substr(shaped.size() - take));
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to fix 2 letter arbic special key, Error: ") + e.what());
  }
}

}  // namespace mirvane
