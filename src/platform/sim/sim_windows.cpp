/*
 * Keeps the simulated windows in a list and the handle of the one in front, and answers the
 * program's desktop queries from them. Tests or a driver choose the front window by title, and the
 * setters for layout, ownership and refusal then act on that window. A delivered key or text
 * changes the front window's field first, then is stamped with the clock's time, added to the
 * trace and passed to the listener. Public methods take the lock themselves; the helpers ending in
 * _locked expect it to be held, as the mutex is not recursive.
 */
#include "platform/sim/sim_windows.h"

#include "base/platform_error.h"

namespace mirvane {

namespace {

// The first window gets handle 0x10010 and thread 0x1f00, the second 0x10020 and 0x1f04; none is
// 0, which stands for no window or no thread.
constexpr Desktop::WindowHandle kFirstHandle = 0x10010;
constexpr Desktop::ThreadId kFirstThread = 0x1f00;

// 0x409 becomes 0x4090409; a value above 0xffff is returned as it is, so converting a handle again
// changes nothing.
std::uintptr_t layout_handle(std::uintptr_t layout) {
  return layout <= 0xffff ? (layout << 16) | layout : layout;
}

}  // namespace

// The clock is held by reference and must outlive this object.
SimWindows::SimWindows(Clock& clock) : clock_(clock), default_layout_(layout_handle(0x409)) {}

Desktop::WindowHandle SimWindows::foreground_window() {
  std::lock_guard lock(mutex_);
  return front_;
}

std::string SimWindows::window_title(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w ? w->title : std::string();
}

Desktop::ThreadId SimWindows::window_thread(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w ? w->thread : 0;
}

std::uintptr_t SimWindows::keyboard_layout(ThreadId thread) {
  std::lock_guard lock(mutex_);
  // window_thread gives 0 for an unknown window, so a query made with that result gets the default
  // layout instead of an exception.
  if (thread == 0) return default_layout_;
  for (const Window& w : windows_) {
    if (w.thread != thread) continue;
    if (!w.layout) throw PlatformError("GetKeyboardLayout failed for thread " + std::to_string(thread));
    return *w.layout;
  }
  throw PlatformError("no thread " + std::to_string(thread));
}

bool SimWindows::belongs_to_this_process(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w && w->own;
}

InputRefusal SimWindows::input_refusal(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w ? w->refusal : InputRefusal::none;
}

// The title is the window's identity: a known one keeps its field, layout and flags and only moves
// to the front.
Desktop::WindowHandle SimWindows::bring_to_front(std::string_view title) {
  std::lock_guard lock(mutex_);
  for (const Window& w : windows_) {
    if (w.title == title) return front_ = w.handle;
  }
  const Window* before = find_locked(front_);
  // The layout is copied before emplace_back, which may move the windows and leave `before`
  // dangling. A front window without a layout passes that on, so keyboard_layout throws for the
  // new window too.
  const std::optional<std::uintptr_t> layout = before ? before->layout : std::optional(default_layout_);
  Window& w = windows_.emplace_back();
  w.title = std::string(title);
  // The new window is already counted, hence the - 1. Windows are never removed, so numbers
  // derived from the count stay unique.
  w.handle = kFirstHandle + 0x10 * (windows_.size() - 1);
  w.thread = kFirstThread + 4 * static_cast<ThreadId>(windows_.size() - 1);
  w.layout = layout;
  w.field.set_caret_steps(caret_steps_);
  return front_ = w.handle;
}

void SimWindows::set_caret_steps(SimTextField::CaretSteps steps) {
  std::lock_guard lock(mutex_);
  caret_steps_ = steps;
  for (Window& w : windows_) w.field.set_caret_steps(steps);
}

void SimWindows::clear_foreground() {
  std::lock_guard lock(mutex_);
  front_ = 0;
}

void SimWindows::set_layout(std::optional<std::uintptr_t> layout) {
  std::lock_guard lock(mutex_);
  Window* w = front_locked();
  if (!w) {
    // With no window in front, nullopt changes nothing: the default layout always has a value.
    if (layout) default_layout_ = layout_handle(*layout);
    return;
  }
  w->layout = layout ? std::optional(layout_handle(*layout)) : std::nullopt;
}

void SimWindows::set_own(bool own) {
  std::lock_guard lock(mutex_);
  if (Window* w = front_locked()) w->own = own;
}

// The refusal is only reported through input_refusal; deliver_key and deliver_text do not look at
// it.
void SimWindows::set_input_refusal(InputRefusal refusal) {
  std::lock_guard lock(mutex_);
  if (Window* w = front_locked()) w->refusal = refusal;
}

std::u32string SimWindows::layout_letters(std::uintptr_t layout_handle) {
  std::lock_guard lock(mutex_);
  // The parameter hides the function of the same name, so the value is looked up unconverted:
  // letters set for 0x409 are found under 0x4090409.
  const auto it = layout_letters_.find(layout_handle);
  return it == layout_letters_.end() ? std::u32string() : it->second;
}

void SimWindows::set_layout_letters(std::uintptr_t layout, std::u32string letters) {
  std::lock_guard lock(mutex_);
  layout_letters_[layout_handle(layout)] = std::move(letters);
}

void SimWindows::set_default_layout(std::uintptr_t layout) {
  std::lock_guard lock(mutex_);
  default_layout_ = layout_handle(layout);
}

std::optional<SimWindows::FieldState> SimWindows::front() const {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(front_);
  if (!w) return std::nullopt;
  return field_state(*w);
}

std::optional<SimWindows::FieldState> SimWindows::window(std::string_view title) const {
  std::lock_guard lock(mutex_);
  for (const Window& w : windows_) {
    if (w.title == title) return field_state(w);
  }
  return std::nullopt;
}

void SimWindows::deliver_key(TraceSource from, std::string_view name, const Modifiers& held) {
  std::lock_guard lock(mutex_);
  Window* w = front_locked();
  if (!w) return;
  w->field.key(name, held);
  TraceEvent event;
  event.from = from;
  event.key = combo_text(held, name);
  event.window = w->title;
  record_locked(std::move(event));
}

void SimWindows::deliver_text(TraceSource from, std::u32string_view text) {
  // An empty text leaves no event in the trace and does not reach the listener.
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  Window* w = front_locked();
  if (!w) return;
  w->field.insert(text);
  TraceEvent event;
  event.from = from;
  // The key stays empty, which is what makes is_text() true for this event.
  event.text = std::u32string(text);
  event.window = w->title;
  record_locked(std::move(event));
}

std::vector<TraceEvent> SimWindows::trace(std::size_t from) const {
  std::lock_guard lock(mutex_);
  // A start at or past the end gives an empty list, for example a trace_size() noted before
  // clear_trace().
  if (from >= trace_.size()) return {};
  return {trace_.begin() + static_cast<std::ptrdiff_t>(from), trace_.end()};
}

std::size_t SimWindows::trace_size() const {
  std::lock_guard lock(mutex_);
  return trace_.size();
}

std::vector<std::string> SimWindows::trace_keys(TraceSource from) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const TraceEvent& e : trace_) {
    if (e.from == from && !e.is_text()) out.push_back(e.key);
  }
  return out;
}

std::vector<std::u32string> SimWindows::trace_texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::u32string> out;
  for (const TraceEvent& e : trace_) {
    // Texts are picked by kind alone, whichever source sent them.
    if (e.is_text()) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> SimWindows::trace_lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(trace_.size());
  for (const TraceEvent& e : trace_) out.push_back(trace_json(e));
  return out;
}

void SimWindows::clear_trace() {
  std::lock_guard lock(mutex_);
  trace_.clear();
}

std::optional<Clock::Millis> SimWindows::last_event_at() const {
  std::lock_guard lock(mutex_);
  if (trace_.empty()) return std::nullopt;
  return trace_.back().at;
}

void SimWindows::set_trace_listener(std::function<void(const TraceEvent&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// The cast is sound because this method is not const, so the windows it reaches are modifiable.
SimWindows::Window* SimWindows::front_locked() { return const_cast<Window*>(find_locked(front_)); }

// The pointer stays valid only while the lock is held and no window is added.
const SimWindows::Window* SimWindows::find_locked(WindowHandle handle) const {
  if (handle == 0) return nullptr;
  for (const Window& w : windows_) {
    if (w.handle == handle) return &w;
  }
  return nullptr;
}

void SimWindows::record_locked(TraceEvent event) {
  event.at = clock_.now();
  trace_.push_back(std::move(event));
  // The listener gets a reference into the trace, which a later event may invalidate, so it must
  // copy what it keeps.
  if (listener_) listener_(trace_.back());
}

SimWindows::FieldState SimWindows::field_state(const Window& window) {
  return {window.title, window.field.text(), window.field.caret_line(), window.field.caret_column()};
}

}  // namespace mirvane
