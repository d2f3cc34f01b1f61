#include <exception>

#include "base/logging.h"
#include "engine/typing_engine.h"

namespace mirvane {
namespace {

// One key of a line macro: alone, with Shift held, or with the left Alt held.
struct MacroKey {
  enum Kind { Key, ShiftKey, AltKey, Wait } kind;
  std::string_view key;
};
using Step = MacroKey;

// Both macros edit the current line through the application's Edit menu (Alt+E, Down, Enter).
// Key-downs other than the Alt presses: 10 and 13, the lengths of their skip windows.
constexpr Step kSpecialEnter[] = {
    {Step::ShiftKey, "home"}, {Step::Wait, {}},    {Step::AltKey, "e"}, {Step::Key, "down"},
    {Step::Key, "enter"},     {Step::Wait, {}},    {Step::Key, "end"},  {Step::Wait, {}},
    {Step::Key, "enter"},     {Step::Wait, {}},    {Step::AltKey, "e"}, {Step::Key, "down"},
    {Step::Key, "enter"},     {Step::Wait, {}},
};

constexpr Step kSpecialDelete[] = {
    {Step::Key, "down"},   {Step::Wait, {}},     {Step::Key, "end"},   {Step::Wait, {}},
    {Step::ShiftKey, "home"}, {Step::Wait, {}},  {Step::AltKey, "e"},  {Step::Key, "down"},
    {Step::Key, "enter"},  {Step::Wait, {}},     {Step::Key, "delete"}, {Step::Wait, {}},
    {Step::Key, "up"},     {Step::Wait, {}},     {Step::Key, "home"},  {Step::Wait, {}},
    {Step::AltKey, "e"},   {Step::Key, "down"},  {Step::Key, "enter"}, {Step::Wait, {}},
};

// The macro as the steps the engine sends, each wait kMacroWait, one before the first key.
template <std::size_t N>
KeySteps macro_steps(const Step (&keys)[N]) {
  KeySteps steps;
  steps.wait(TypingEngine::kMacroWait);
  for (const Step& step : keys) {
    const std::string_view modifier = step.kind == Step::ShiftKey ? "shift" : step.kind == Step::AltKey ? "alt_l" : "";
    if (step.kind == Step::Wait) {
      steps.wait(TypingEngine::kMacroWait);
      continue;
    }
    if (!modifier.empty()) steps.hold_down(modifier);
    steps.press(step.key);
    steps.release(step.key);
    if (!modifier.empty()) steps.hold_up(modifier);
  }
  return steps;
}

}  // namespace

void TypingEngine::special_enter() { run_macro(macro_steps(kSpecialEnter), kSpecialEnterSkipWindow); }

void TypingEngine::special_delete() { run_macro(macro_steps(kSpecialDelete), kSpecialDeleteSkipWindow); }

void TypingEngine::run_macro(const KeySteps& steps, int skip_window) {
  if (!running_status.load()) return;
  // Keys are ignored while the macro runs; the watchdog skips its ticks.
  running_status.store(false);
  bool sent = false;
  try {
    send(steps);
    sent = true;
  } catch (const std::exception& e) {
    // The engine must not stay stopped; without the whole sequence there is nothing to skip.
    log_warning(e.what());
  }
  const bool right_to_left = is_right_to_left_layout(*layouts_.current_keyboard_layout.get());
  {
    std::lock_guard lock(buffer_lock_);
    TypingState& s = state_;
    if (sent && right_to_left) {
      // The hook reports the macro's own key-downs: count them instead of answering them.
      s.max_counter = skip_window;
      s.counter = 0;
    }
    s.forget_runs();
    s.buffer.clear();
    s.line_history.clear();
    s.on_post_enter_line = false;
    s.chars_on_new_line = 0;
    go_up_in_progress_.store(false);
  }
  running_status.store(true);
}

void TypingEngine::select_all() {
  {
    std::lock_guard lock(buffer_lock_);
    state_.buffer.clear();
  }
  log_note("Cleared buffer after pressing ctrl+a");
}

void TypingEngine::on_click(int, int, int, bool) {
  if (!running_status.load()) return;
  {
    std::lock_guard lock(buffer_lock_);
    state_.buffer.clear();
    state_.forget_runs();
  }
  log_note("Clear buffer after mouse click");
}

}  // namespace mirvane
