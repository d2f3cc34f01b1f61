#include "engine/typing_engine.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/logging.h"
#include "engine/callback_guard.h"

namespace mirvane {

// The engine's own threads (worker, go-up tasks), counted so the destructor can wait for them.
// Shared with each thread body, so the wake-up it sends on leaving outlives the engine.
struct TypingEngine::Tasks {
  std::atomic<int> alive{0};
  std::unique_ptr<ClockEvent> done;
};

TypingEngine::TypingEngine(KeyInput& input, KeyOutput& output, MouseListener& mouse_listener, Clock& clock,
                           Settings& settings, ShaperSlots& shapers, AppLists& lists, KeyboardLayoutState& layouts)
    : input_(input),
      output_(output),
      mouse_listener_(mouse_listener),
      clock_(clock),
      settings_(settings),
      shapers_(shapers),
      lists_(lists),
      layouts_(layouts),
      inject_queue_(clock),
      start_stop_handler_(std::function<void()>{}),
      tasks_(std::make_shared<Tasks>()) {
  shaping_.source = &shapers.arabic_reshaper_continuous_writing;
  shaping_.word.reserve(64);
  shaping_.shaped.reserve(64);
  tasks_->done = clock.make_event();
}

TypingEngine::~TypingEngine() {
  inject_queue_.stop();
  try {
    if (type_ahead_wired_) {
      output_.set_type_ahead({}, {});
      output_.release_held();
    }
  } catch (...) {
    // The hook is going too; what it held goes with it.
  }
  try {
    while (tasks_->alive.load() > 0) tasks_->done->wait();
  } catch (...) {
    // The clock is shutting down (or this thread cannot wait on it): its threads end with it.
  }
}

void TypingEngine::spawn(std::string name, std::function<void()> body) {
  // Counted before the thread starts, so the destructor cannot see zero while one is on its way; a
  // failed start takes the count back.
  tasks_->alive.fetch_add(1);
  try {
    clock_.spawn(std::move(name), [tasks = tasks_, body = std::move(body)] {
      struct Leave {
        Tasks& tasks;
        // Runs even if the body throws. The count drops before the event is set, so a woken
        // destructor reads the new value; with two threads alive it sees 1 and waits again.
        ~Leave() {
          tasks.alive.fetch_sub(1);
          tasks.done->set();
        }
      } leave{*tasks};
      body();
    });
  } catch (...) {
    tasks_->alive.fetch_sub(1);
    throw;
  }
}

void TypingEngine::set_start_stop_handler(std::function<void()> handler) {
  start_stop_handler_.set(std::move(handler));
}


void TypingEngine::start_mouse_press_listen() {
  mouse_listener_.start([this](int x, int y, int button, bool pressed) {
    guarded([&] { on_click(x, y, button, pressed); });
  });
}

void TypingEngine::hook_combination_keys() {
  input_.bind_hotkey("ctrl+shift+alt", [this] {
    guarded([&] {
      const auto handler = start_stop_handler_.get();
      if (*handler) (*handler)();
    });
  });
  input_.bind_hotkey("ctrl+shift+left", [this] { guarded([&] { special_enter(); }); });
  input_.bind_hotkey("ctrl+shift+right", [this] { guarded([&] { special_delete(); }); });
  input_.bind_hotkey("ctrl+a", [this] { guarded([&] { select_all(); }); });
  input_.subscribe_key_down([this](const KeyEvent& key) { guarded([&] { on_press(key); }); });
  inject_queue_.set_idle_work([this] { return replay_held_key(); });
  inject_queue_.set_sender([this](const KeySteps& steps) { send(steps); });
  output_.set_type_ahead([this] { return corrections_pending(); }, [this] { inject_queue_.wake(); });
  type_ahead_wired_ = true;
  spawn("injection worker", [this] { injection_worker(); });
}

void TypingEngine::injection_worker() { inject_queue_.run(); }

bool TypingEngine::corrections_pending() const {
  // The go-up task runs outside the queue, so its flag is tested as well. While the engine is
  // stopped or not interacting the answer is false, and new keys are not held.
  return running_status.load() && to_interact.load() && (go_up_in_progress_.load() || inject_queue_.busy());
}

bool TypingEngine::replay_held_key() {
  if (go_up_in_progress_.load()) return false;  // its end wakes the worker
  try {
    return output_.replay_held_key();
  } catch (const std::exception& e) {
    log_warning(std::string("Type-ahead replay error: ") + e.what());
    output_.release_held();
    return false;
  }
}

void TypingEngine::enqueue_injection(InjectionQueue::Action action) { inject_queue_.enqueue(std::move(action)); }

void TypingEngine::clear_buffer() {
  std::lock_guard lock(buffer_lock_);
  state_.buffer.clear();
}

TypingSnapshot TypingEngine::snapshot() const {
  TypingSnapshot snap;
  snap.running_status = running_status.load();
  snap.to_interact = to_interact.load();
  snap.remap_keys_status = remap_keys_status.load();
  snap.injecting = inject_queue_.injecting();
  snap.go_up_in_progress = go_up_in_progress_.load();
  snap.pending_injections = inject_queue_.pending();
  // Covers the copy of the state only; the atomics above were read one by one and may have changed
  // since.
  std::lock_guard lock(buffer_lock_);
  snap.state = state_;
  return snap;
}

bool TypingEngine::special_char_to_interact(const KeyEvent& key) const {
  const auto list = lists_.special_characters_to_interact_continuous_writing.get();
  // Qualified because the member of the same name would otherwise hide the free function.
  return mirvane::special_char_to_interact(key, *list);
}

KeySettings TypingEngine::key_settings(const std::optional<std::vector<char32_t>>* special_characters) const {
  // Read afresh for each key, so a changed setting takes effect at the next one. The list is not
  // copied and must outlive the result.
  KeySettings k;
  k.fix_numbers = settings_.interact_with_numbers_continuous_writing.load();
  k.fix_special_characters = settings_.interact_with_special_characters_continuous_writing.load();
  k.fix_non_right_to_left = settings_.interact_with_non_right_to_left_language_continuous_writing.load();
  k.tashkeel = settings_.tashkeel_in_continuous_writing.load() != 0;
  k.backspace_intercepted = remap_keys_status.load();
  k.special_characters = special_characters;
  return k;
}

}  // namespace mirvane
