#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_keyboard_hook.h"
#include "platform/sim/sim_mouse_listener.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_text_renderer.h"
#include "platform/sim/sim_windows.h"

namespace mirvane {

// The simulated desktop: every platform service on virtual time, and the driver's controls.
//
// It starts with one window titled "Desktop" in front, layout 0x409, an empty clipboard and the
// process list of SimProcesses. The thread that constructs it is the clock's driver: only it
// lets time pass (advance, run_until, settle) and it plays the user (key, type, click, copy).
// Handlers the program subscribes run on the thread that produces their event, so the user's
// keys and clicks are handled on the driver thread.
//
// What to call after each key so that its corrections, direct and queued, reach the window
// before the next key: direct corrections have arrived when key() returns; queued ones (35 ms
// lead-in each, a go-up task about 0.42 s, a macro's 0.2 s waits) need time. Either
// run_until(predicate) with a predicate on the program's state (its injection queue empty and
// idle, no go-up task running), or settle(), which lets time pass until no event has reached a
// window for a quiet period longer than any of the program's gaps between corrections.
//
// Destruction: the program built on these services must end its threads before the services
// go. Call stop() (or destroy the desktop) only after the program's own clean-up, and destroy
// the program after stop(): stop() ends every spawned thread at its next wait and joins it.
class SimDesktop {
 public:
  SimDesktop();
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  SimClock& clock() { return clock_; }
  SimWindows& desktop() { return windows_; }
  SimKeyboardHook& hook() { return hook_; }
  SimMouseListener& mouse() { return mouse_; }
  SimClipboard& clipboard() { return clipboard_; }
  SimProcesses& processes() { return processes_; }
  SimMessageBoxes& message_boxes() { return message_boxes_; }
  SimWebBrowser& browser() { return browser_; }
  SimTextRenderer& renderer() { return renderer_; }

  // The user's side, as the mirvane-sim commands name it.
  void window(std::string_view title) { windows_.bring_to_front(title); }
  // A language id (0x40d) or a layout handle; nullopt: the layout query fails.
  void layout(std::optional<std::uintptr_t> layout) { windows_.set_layout(layout); }
  // One key or combination ("enter", "ש", "ctrl+shift+left"), see SimKeyboardHook::user_combo.
  void key(std::string_view combo) { hook_.user_combo(combo); }
  // One key-down per code point (space, tab and line feed as their keys); after each, `after`
  // runs, or settle() when none is given.
  void type(std::u32string_view text, const std::function<void()>& after = {});
  void click() { mouse_.click(); }
  void copy(std::u16string_view text) { clipboard_.copy(text); }

  // Lets `duration` of virtual time pass; returns false when the program was replaced meanwhile
  // (time then stops at the moment of the replacement).
  bool advance(Clock::Millis duration);
  // Lets time pass in 1 ms steps until `done` holds (checked first, while every other thread is
  // waiting); false when `limit` passes first or the program is replaced.
  bool run_until(const std::function<bool()>& done, Clock::Millis limit = std::chrono::seconds(10));
  // Lets time pass until no event has reached a window for `quiet`; false when that does not
  // happen within `limit` or the program is replaced.
  bool settle(Clock::Millis quiet = std::chrono::milliseconds(300), Clock::Millis limit = std::chrono::seconds(10));
  bool replaced() const { return processes_.replaced().has_value(); }

  // What mirvane-sim's show prints, for the window in front.
  struct Show {
    std::string window;   // title, UTF-8
    std::u32string text;  // lines joined by "\n"
    std::size_t line = 0, column = 0;
    std::optional<std::u16string> clipboard;  // nullopt: no text on the clipboard
    int clipboard_changes = 0;                // the program's writes to the clipboard since start
  };
  Show show() const;
  // {"window": TITLE, "text": TEXT, "caret": [LINE, COLUMN], "clipboard": TEXT-or-null,
  //  "clipboard_changes": N}
  std::string show_json() const;

  // Ends the program's threads (see above).
  void stop() { clock_.stop(); }

 private:
  SimClock clock_;
  SimWindows windows_{clock_};
  SimKeyboardHook hook_{windows_};
  SimMouseListener mouse_;
  SimClipboard clipboard_;
  SimProcesses processes_;
  SimMessageBoxes message_boxes_;
  SimWebBrowser browser_;
  SimTextRenderer renderer_;
};

}  // namespace mirvane
