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

TypingEngine::TypingEngine(KeyboardHook& hook, MacroSender& macro_sender, MouseListener& mouse_listener,
                           Clock& clock, Settings& settings, ShaperSlots& shapers, AppLists& lists,
                           KeyboardLayoutState& layouts)
    : hook_(hook),
      macro_sender_(macro_sender),
      mouse_listener_(mouse_listener),
      clock_(clock),
      settings_(settings),
      shapers_(shapers),
      lists_(lists),
      layouts_(layouts),
      _inject_queue(clock),
      start_stop_handler_(std::function<void()>{}),
      tasks_(std::make_shared<Tasks>()) {
  word_.reserve(64);
  shaping_cache_.word.reserve(64);
  shaping_cache_.shaped.reserve(64);
  tasks_->done = clock.make_event();
}

TypingEngine::~TypingEngine() {
  _inject_queue.stop();
  try {
    while (tasks_->alive.load() > 0) tasks_->done->wait();
  } catch (...) {
    // The clock is shutting down (or this thread cannot wait on it): its threads end with it.
  }
}

void TypingEngine::_spawn(std::string name, std::function<void()> body) {
  tasks_->alive.fetch_add(1);
  try {
    clock_.spawn(std::move(name), [tasks = tasks_, body = std::move(body)] {
      struct Leave {
        Tasks& tasks;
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
  hook_.bind_hotkey("ctrl+shift+alt", [this] {
    guarded([&] {
      const auto handler = start_stop_handler_.get();
      if (*handler) (*handler)();
    });
  });
  hook_.bind_hotkey("ctrl+shift+left", [this] { guarded([&] { special_enter(); }); });
  hook_.bind_hotkey("ctrl+shift+right", [this] { guarded([&] { special_delete(); }); });
  hook_.bind_hotkey("ctrl+a", [this] { guarded([&] { select_all(); }); });
  hook_.subscribe_key_down([this](const KeyEvent& key) { guarded([&] { on_press(key); }); });
  _spawn("injection worker", [this] { _injection_worker(); });
}

void TypingEngine::_injection_worker() { _inject_queue.run(); }

void TypingEngine::enqueue_injection(InjectionQueue::Action action) { _inject_queue.enqueue(std::move(action)); }

void TypingEngine::clear_buffer() {
  std::lock_guard lock(_buffer_lock);
  state_.buffer.clear();
}

TypingSnapshot TypingEngine::snapshot() const {
  TypingSnapshot snap;
  snap.running_status = running_status.load();
  snap.to_interact = to_interact.load();
  snap.remap_keys_status = remap_keys_status.load();
  snap.injecting = _inject_queue.injecting();
  snap.go_up_in_progress = _go_up_in_progress.load();
  snap.pending_injections = _inject_queue.pending();
  std::lock_guard lock(_buffer_lock);
  snap.state = state_;
  return snap;
}

bool TypingEngine::special_char_to_interact(const KeyEvent& key) const {
  const auto list = lists_.special_characters_to_interact_continuous_writing.get();
  return mirvane::special_char_to_interact(key, *list);
}

std::shared_ptr<const ArabicShaper> TypingEngine::_shaper() const {
  auto shaper = shapers_.arabic_reshaper_continuous_writing.load();
  if (!shaper) throw std::runtime_error("the continuous-typing shaper is not loaded");
  return shaper;
}

void TypingEngine::_drop_last(TypingState& s) {
  if (!s.buffer.empty()) s.buffer.pop_back();
  if (s.numbers_counter > 0) --s.numbers_counter;
  if (s.non_right_to_left_counter > 0) --s.non_right_to_left_counter;
}

}  // namespace mirvane
