#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/arabic_shaper_interface.h"
#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/mouse_listener.h"
#include "base/platform_error.h"
#include "text/utf.h"

namespace mirvane::testing {

// Records what the engine sends, in order: a tapped key by its name, typed text as
// "text:" + the text, macro keys as "press:"/"release:"/"hold:"/"unhold:" + the key.
class RecordingHook final : public KeyInput, public KeyOutput {
 public:
  void subscribe_key_down(KeyDownHandler handler) override {
    std::lock_guard lock(mutex_);
    key_down = std::move(handler);
  }
  void bind_hotkey(std::string_view combo, Handler handler) override {
    std::lock_guard lock(mutex_);
    hotkeys[std::string(combo)] = std::move(handler);
  }
  Handle intercept_key(std::string_view name, KeyDownHandler handler) override {
    std::lock_guard lock(mutex_);
    if (fail_intercept) throw PlatformError("intercept refused");
    intercepted = std::move(handler);
    installed.push_back("intercept:" + std::string(name));
    return intercept_handle = ++last_handle;
  }
  Handle swap_key(std::string_view source, std::string_view target) override {
    std::lock_guard lock(mutex_);
    if (fail_swap) throw PlatformError("swap refused");
    installed.push_back("swap:" + std::string(source) + ">" + std::string(target));
    return ++last_handle;
  }
  void release_hook(Handle handle) override {
    std::lock_guard lock(mutex_);
    if (fail_release) throw PlatformError("release refused");
    released.push_back(handle);
    if (handle == intercept_handle) intercepted = nullptr;
  }
  // A key-down as this keyboard reports it: with Ctrl while ctrl_held is set.
  KeyEvent event(std::string_view name) const { return key_event_for(name, ctrl_held ? kModCtrl : 0); }
  void send(std::span<const KeyStep> steps, std::u32string_view text) override {
    std::lock_guard lock(mutex_);
    for (const KeyStep& step : steps) {
      const std::string name = step.word.empty() ? u32_to_utf8(text.substr(step.at, step.size)) : std::string(step.word);
      switch (step.kind) {
        case KeyStep::Kind::Tap:
          if (fail_taps) throw PlatformError("tap refused");
          trace_.push_back(name);
          break;
        case KeyStep::Kind::Text: trace_.push_back("text:" + name); break;
        case KeyStep::Kind::Press: trace_.push_back("press:" + name); break;
        case KeyStep::Kind::Release: trace_.push_back("release:" + name); break;
        case KeyStep::Kind::HoldDown: trace_.push_back("hold:" + name); break;
        case KeyStep::Kind::HoldUp: trace_.push_back("unhold:" + name); break;
        case KeyStep::Kind::Wait: throw PlatformError("a wait is the sender's");
      }
    }
  }
  void set_type_ahead(std::function<bool()>, std::function<void()>) override {}
  bool replay_held_key() override { return false; }
  void release_held() override {}
  // A physical Backspace while the interception is installed; false when none is.
  bool fire_intercepted() {
    KeyDownHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = intercepted;
    }
    if (!handler) return false;
    handler(event("backspace"));
    return true;
  }
  void record(std::string entry) {
    std::lock_guard lock(mutex_);
    trace_.push_back(std::move(entry));
  }

  std::vector<std::string> trace() {
    std::lock_guard lock(mutex_);
    return trace_;
  }
  std::vector<std::string> take_trace() {
    std::lock_guard lock(mutex_);
    // Returns the entries and empties the trace in one locked step, so nothing recorded in between
    // can be lost.
    return std::exchange(trace_, {});
  }

  std::atomic<bool> ctrl_held{false};
  std::atomic<bool> fail_taps{false};
  bool fail_intercept = false, fail_swap = false, fail_release = false;
  KeyDownHandler key_down;
  std::map<std::string, Handler> hotkeys;
  KeyDownHandler intercepted;
  std::vector<std::string> installed;
  std::vector<Handle> released;
  Handle last_handle = 0, intercept_handle = 0;

 private:
  std::mutex mutex_;
  std::vector<std::string> trace_;
};

class FakeMouse final : public MouseListener {
 public:
  // The parameter hides the member of the same name, so without `this->` it would be assigned to
  // itself.
  void start(ClickHandler handler) override { this->handler = std::move(handler); }
  void stop() override { handler = nullptr; }
  ClickHandler handler;
};

// A few letters with their real presentation forms, enough to tell the engine's choice of glyphs
// apart: beh, lam, meem (dual-joining), alef and alef with hamza above (right-joining), and the
// lam-alef ligatures. Marks (U+064B-U+0652) are dropped unless `keep_marks`.
class MiniShaper final : public ArabicShaper {
 public:
  explicit MiniShaper(bool keep_marks = false) : keep_marks_(keep_marks) {}
  std::u32string reshape(std::u32string_view text) const override {
    std::u32string letters;
    // Marks go first, so letters join across a dropped one: beh, fatha, meem gives U+FE91 U+FEE2.
    // A kept mark counts as a neighbour that does not join, giving U+FE8F U+064E U+FEE1.
    for (char32_t c : text)
      if (keep_marks_ || !(c >= 0x064B && c <= 0x0652)) letters.push_back(c);
    std::u32string out;
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char32_t c = letters[i];
      // Looks at the source letters, not at the output. After a ligature the previous letter is
      // its alef, which does not join onward, so a following beh starts afresh.
      const bool joins_before = i > 0 && dual(letters[i - 1]);
      if (c == 0x0644 && i + 1 < letters.size() && ligature(letters[i + 1])) {
        // The final form follows the isolated one directly in Unicode: for beh, lam, alef the lam
        // joins beh, so U+FEFB + 1 = U+FEFC. The extra increment of `i` skips the alef already
        // used.
        out.push_back(ligature(letters[i + 1]) + (joins_before ? 1 : 0));
        ++i;
        continue;
      }
      const Forms* f = forms(c);
      if (!f) {
        out.push_back(c);
        continue;
      }
      // This letter needs an initial form, while the next one only has to be in the table. Alef
      // therefore never joins onward but can be joined to.
      const bool joins_after = f->initial && i + 1 < letters.size() && forms(letters[i + 1]);
      if (joins_before && joins_after) out.push_back(f->medial);
      else if (joins_before) out.push_back(f->final);
      else if (joins_after) out.push_back(f->initial);
      else out.push_back(f->isolated);
    }
    return out;
  }

 private:
  struct Forms {
    // The table's initialisers depend on this order. A zero `initial` marks a letter that joins
    // only to the one before it.
    char32_t isolated, final, initial, medial;
  };
  static const Forms* forms(char32_t c) {
    static const std::map<char32_t, Forms> table = {
        {0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92}}, {0x0644, {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}},
        {0x0645, {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}}, {0x0627, {0xFE8D, 0xFE8E, 0, 0}},
        {0x0623, {0xFE83, 0xFE84, 0, 0}},
    };
    auto it = table.find(c);
    return it == table.end() ? nullptr : &it->second;
  }
  static bool dual(char32_t c) {
    const Forms* f = forms(c);
    return f && f->initial;
  }
  // Isolated ligature of lam with this alef, 0 for none.
  static char32_t ligature(char32_t alef) {
    // Alefs with madda (U+0622) and hamza below (U+0625) appear only here, so outside a ligature
    // reshape() passes them through unchanged.
    switch (alef) {
      case 0x0622: return 0xFEF5;
      case 0x0623: return 0xFEF7;
      case 0x0625: return 0xFEF9;
      case 0x0627: return 0xFEFB;
      default: return 0;
    }
  }
  bool keep_marks_;
};

}  // namespace mirvane::testing
