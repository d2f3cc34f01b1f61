#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/key_output.h"
#include "platform/win32_rules/type_ahead_book.h"

namespace mirvane::win32 {

// The keyboard hook's type-ahead: user key events held, in order, while the engine's
// corrections are pending, and sent again with their virtual key, scan code, flags, time stamp
// and dwExtraInfo (win32_rules::TypeAheadBook keeps the books).
//
// Threads: on_event() in the hook callback (a short lock, no allocation); handlers_done() and
// handled() on the hook's dispatch thread; replay_next() on the engine's injection worker, which
// it blocks until the replayed key-down has been handled, or two seconds have passed;
// release_all() from any thread but the hook thread; request_flush() from any thread. Only
// threads other than the hook's send, so a SendInput never waits for the hook thread's lock.
class TypeAhead {
 public:
  using Seen = win32_rules::TypeAheadBook::Seen;

  void set_gate(std::function<bool()> should_hold, std::function<void()> on_held);
  // Held (or swallowed) events are not passed on; a key-down marked in flight is reported to
  // handlers_done() once its handlers ran, a replayed one with an id to handled().
  Seen on_event(const win32_rules::KeyRecord& event) noexcept;
  // The mouse hook callback, for a button event.
  Seen on_mouse_button(const win32_rules::KeyRecord& event) noexcept;
  void own_event() noexcept;
  void handlers_done() noexcept;
  void handled(std::uint32_t id) noexcept;

  // Waits for the key-downs in flight, lets corrections they queued go first, then sends the
  // held events through the first key-down (a high surrogate's pair goes whole) and waits until
  // that key-down has been handled. A requested flush goes instead. False when nothing was held.
  bool replay_next();
  // Sends everything held at once, in order, each key handled as the user's.
  void release_all();
  // The held keys go at once, with no corrections, at the worker's next turn (the session was
  // locked or the input went to another desktop).
  void request_flush() noexcept;

  static constexpr std::size_t kCapacity = win32_rules::TypeAheadBook::kCapacity;
  static_assert(kCapacity == KeyOutput::kMaxHeldKeys);

 private:
  using Take = win32_rules::TypeAheadBook::Take;
  // Takes a batch and sends it; the id to wait for, or 0. Nullopt-like: false when nothing.
  bool send(Take how, std::uint32_t& id);
  void log_overflow();

  std::mutex gate_mutex_;  // guards the two functions; held while the callback calls them
  std::function<bool()> should_hold_;
  std::function<void()> on_held_;

  std::mutex send_mutex_;  // one batch at a time, so the system gets them in the book's order
  win32_rules::TypeAheadBook::Batch batch_;  // guarded by send_mutex_
  bool refused_logged_ = false;              // guarded by send_mutex_

  std::mutex mutex_;  // guards the book
  std::condition_variable cv_;
  win32_rules::TypeAheadBook book_;
  bool overflow_logged_ = false;
};

}  // namespace mirvane::win32
