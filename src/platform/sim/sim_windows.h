#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/desktop.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_text_field.h"
#include "platform/sim/sim_trace.h"

namespace mirvane {

// The windows of the simulated desktop: each has a title, its own thread id, its own keyboard
// layout and its own text field, kept while other windows are in front. Keys and texts sent by
// the user and by the keyboard's output (corrections, macro keys) reach the window in front and
// are recorded in the trace (nothing reaches anything while no window is in front).
//
// Layouts are handles as GetKeyboardLayout returns them; a value of 16 bits or less is a
// language id and becomes the handle of that language's default layout (0x40d: 0x040d040d).
// A new window starts with the layout of the window in front when it is created (as with the
// system's one input language for all windows), or with the default layout (initially 0x409)
// when none is. Thread 0 asks for the calling thread's own layout: no thread of the program
// ever switches its layout, so that is the default layout.
//
// Threads: any. One lock guards the windows, the trace and the listener; the listener is
// called under it, so it sees events in order and must not call back into this object.
class SimWindows final : public Desktop {
 public:
  explicit SimWindows(Clock& clock);

  WindowHandle foreground_window() override;
  std::string window_title(WindowHandle window) override;
  ThreadId window_thread(WindowHandle window) override;
  // Throws PlatformError for a window whose layout was set to none, and for an unknown thread.
  std::uintptr_t keyboard_layout(ThreadId thread) override;
  bool belongs_to_this_process(WindowHandle window) override;
  InputRefusal input_refusal(WindowHandle window) override;
  // What set_layout_letters gave for the layout; empty otherwise.
  std::u32string layout_letters(std::uintptr_t layout_handle) override;

  // Brings the window with that title to the front, creating it if new.
  WindowHandle bring_to_front(std::string_view title);
  // No window in front (the foreground handle is 0).
  void clear_foreground();
  // The layout the window in front reports from now on; nullopt makes the query fail. With no
  // window in front this sets the default layout.
  void set_layout(std::optional<std::uintptr_t> layout);
  // Marks the window in front as one of the program's own (a dialog of it) or not; a new window
  // is not.
  void set_own(bool own);
  // Whether, and why, the window in front drops the program's keys; a new window does not.
  void set_input_refusal(InputRefusal refusal);
  // How the caret steps beside combining marks in every window's field, now and to come.
  void set_caret_steps(SimTextField::CaretSteps steps);
  void set_default_layout(std::uintptr_t layout);
  // The letters a layout (a language id or a handle, as for set_layout) gives from now on.
  void set_layout_letters(std::uintptr_t layout, std::u32string letters);

  struct FieldState {
    std::string title;
    std::u32string text;  // lines joined by "\n"
    std::size_t line = 0, column = 0;
  };
  // The window in front; nullopt when there is none.
  std::optional<FieldState> front() const;
  // Any window by title; nullopt when no window has it.
  std::optional<FieldState> window(std::string_view title) const;

  // Delivery to the window in front, recorded in the trace.
  void deliver_key(TraceSource from, std::string_view name, const Modifiers& held);
  void deliver_text(TraceSource from, std::u32string_view text);

  // The trace, from event `from` on.
  std::vector<TraceEvent> trace(std::size_t from = 0) const;
  std::size_t trace_size() const;
  // Filtered views: the keys one source sent (modifiers written as in the trace), and the
  // texts the engine typed.
  std::vector<std::string> trace_keys(TraceSource from) const;
  std::vector<std::u32string> trace_texts() const;
  // Every event as a JSON line.
  std::vector<std::string> trace_lines() const;
  void clear_trace();
  // When the latest event reached a window; nullopt before the first.
  std::optional<Clock::Millis> last_event_at() const;
  // Called for each event as it happens (mirvane-sim --trace prints them).
  void set_trace_listener(std::function<void(const TraceEvent&)> listener);

 private:
  struct Window {
    std::string title;
    WindowHandle handle = 0;
    ThreadId thread = 0;
    std::optional<std::uintptr_t> layout;
    bool own = false;
    InputRefusal refusal = InputRefusal::none;
    SimTextField field;
  };

  Window* front_locked();
  const Window* find_locked(WindowHandle handle) const;
  void record_locked(TraceEvent event);
  static FieldState field_state(const Window& window);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<Window> windows_;
  WindowHandle front_ = 0;
  std::uintptr_t default_layout_;
  std::map<std::uintptr_t, std::u32string> layout_letters_;
  SimTextField::CaretSteps caret_steps_ = SimTextField::CaretSteps::code_points;
  std::vector<TraceEvent> trace_;
  std::function<void(const TraceEvent&)> listener_;
};

}  // namespace mirvane
