#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/keyboard_hook.h"

namespace mirvane::win32 {

// The signature of held user keys sent again (in dwExtraInfo): still the user's keys, but
// never held a second time.
inline constexpr std::uintptr_t kReplaySignature = 0x4D525652;  // "MRVR"

// One low-level key event as the hook callback saw it (KBDLLHOOKSTRUCT fields).
struct HeldEvent {
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;  // a VK_PACKET event carries its UTF-16 unit here
  std::uint32_t flags = 0;
  bool down = false;
  // Sent again with the event: AltGr is told from Ctrl by its left Ctrl and right Alt sharing one.
  std::uint32_t time = 0;
};

// The keyboard hook's type-ahead: user key events held, in order, while the engine's
// corrections are pending, and sent again with their virtual key, scan code, flags and time stamp.
//
// Threads: hold() in the hook callback (a short lock, no allocation); replay_next() on the
// engine's injection worker, which it blocks until the hook's dispatch thread reports the
// replayed key-down handled (handled()), or a second has passed; release_all() from any thread
// but the hook thread.
class TypeAhead {
 public:
  void set_gate(std::function<bool()> should_hold, std::function<void()> on_held);
  // True when the event was held, so the callback swallows it. Held while the gate says so,
  // or while anything is held or being replayed, up to the bound.
  bool hold(const HeldEvent& event) noexcept;
  static bool is_replayed(std::uint32_t flags, std::uintptr_t extra_info) noexcept;

  // Sends the held events through the first key-down (a high surrogate's pair goes whole) and
  // waits until that key-down has been handled. False when nothing was held.
  bool replay_next();
  // Sends everything held at once, in order.
  void release_all();
  // Dispatch thread: one replayed key-down has been handled.
  void handled();

  static constexpr std::size_t kCapacity = KeyboardHook::kMaxHeldKeys;

 private:
  // Moves held events into `out` (all, or through the first complete key-down); returns how
  // many. Marks a replay in flight when any were taken.
  std::size_t take(std::array<HeldEvent, kCapacity>& out, bool all);
  void log_overflow();

  std::mutex gate_mutex_;  // guards the two functions; held while the callback calls them
  std::function<bool()> should_hold_;
  std::function<void()> on_held_;

  std::mutex mutex_;  // guards everything below
  std::condition_variable handled_cv_;
  std::array<HeldEvent, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  int replaying_ = 0;
  std::uint64_t downs_sent_ = 0;
  std::uint64_t downs_handled_ = 0;
  bool overflowed_ = false;
  bool overflow_logged_ = false;
};

}  // namespace mirvane::win32
