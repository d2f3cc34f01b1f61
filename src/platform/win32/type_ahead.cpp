/*
 * Holds key events in a ring buffer and sends them again through SendInput, marked with
 * kReplaySignature. hold() fills the ring; replay_next() and release_all() empty it through take()
 * and send_again(). Two running totals, downs sent and downs handled, tell replay_next() when its
 * key has gone through. While replaying_ is above zero, new keys are still held, so they cannot
 * overtake those being sent.
 */
#include "platform/win32/type_ahead.h"

#include <windows.h>

#include <chrono>
#include <string>

#include "base/logging.h"

namespace mirvane::win32 {
namespace {

// The first half of a UTF-16 pair is not a complete key: for U+1F600, 0xD83D matches here and
// 0xDE00 does not, so the pair counts as one key-down.
bool is_high_surrogate_down(const HeldEvent& e) {
  return e.down && e.vk == VK_PACKET && e.scan >= 0xD800 && e.scan <= 0xDBFF;
}

INPUT replay_input(const HeldEvent& e) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = static_cast<WORD>(e.scan);
  // With KEYEVENTF_UNICODE the character travels in wScan and wVk must stay 0.
  if (e.vk == VK_PACKET) {
    input.ki.dwFlags = KEYEVENTF_UNICODE;
  } else {
    input.ki.wVk = static_cast<WORD>(e.vk);
    if (e.flags & LLKHF_EXTENDED) input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
  }
  if (!e.down) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  input.ki.time = e.time;
  input.ki.dwExtraInfo = kReplaySignature;
  return input;
}

// Returns how many key-downs the hook will hand on for these events.
std::size_t send_again(const HeldEvent* events, std::size_t count) {
  std::array<INPUT, TypeAhead::kCapacity> inputs;
  std::size_t downs = 0;
  for (std::size_t i = 0; i < count; ++i) {
    inputs[i] = replay_input(events[i]);
    if (events[i].down && !is_high_surrogate_down(events[i])) ++downs;
  }
  const UINT sent = SendInput(static_cast<UINT>(count), inputs.data(), sizeof(INPUT));
  if (sent != count)
    log_warning("Type-ahead: the system took " + std::to_string(sent) + " of " + std::to_string(count) +
                " held key events (error " + std::to_string(GetLastError()) + ")");
  return downs;
}

}  // namespace

void TypeAhead::set_gate(std::function<bool()> should_hold, std::function<void()> on_held) {
  std::lock_guard lock(gate_mutex_);
  should_hold_ = std::move(should_hold);
  on_held_ = std::move(on_held);
}

bool TypeAhead::is_replayed(std::uint32_t flags, std::uintptr_t extra_info) noexcept {
  // The signature alone is not enough: the event must be injected, and not by a process of lower
  // integrity level.
  return (flags & LLKHF_INJECTED) && !(flags & LLKHF_LOWER_IL_INJECTED) && extra_info == kReplaySignature;
}

bool TypeAhead::hold(const HeldEvent& event) noexcept {
  try {
    std::lock_guard gate(gate_mutex_);
    {
      std::lock_guard lock(mutex_);
      // The gate is asked only when nothing is held or in flight; otherwise the event must queue
      // behind the earlier ones. It runs under both mutexes, so should_hold_ must not call back
      // into this object.
      if (size_ == 0 && replaying_ == 0 && !(should_hold_ && should_hold_())) return false;
      if (size_ == kCapacity) {
        overflowed_ = true;  // logged by the next replay: no allocation in here
        return false;
      }
      // The index wraps: with head_ at kCapacity - 1 and size_ 2, the event goes to slot 1.
      ring_[(head_ + size_) % kCapacity] = event;
      ++size_;
    }
    // mutex_ is released by now, but gate_mutex_ is not, so on_held_ must not call set_gate() or
    // hold().
    if (on_held_) on_held_();
    return true;
  } catch (...) {
    return false;
  }
}

std::size_t TypeAhead::take(std::array<HeldEvent, kCapacity>& out, bool all) {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  while (size_ > 0) {
    const HeldEvent e = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    out[n++] = e;
    // From Shift up, A down, A up, this takes the first two and leaves A up for the next call.
    if (!all && e.down && !is_high_surrogate_down(e)) break;
  }
  // Raised under the same lock that empties the ring, so hold() never sees an empty ring with no
  // replay while the taken events are still unsent.
  if (n > 0) ++replaying_;
  return n;
}

void TypeAhead::log_overflow() {
  bool log = false;
  {
    std::lock_guard lock(mutex_);
    // One warning per overflow, however many replays follow; both flags reset once the ring is
    // empty.
    if (overflowed_ && !overflow_logged_) log = overflow_logged_ = true;
    if (size_ == 0) overflowed_ = overflow_logged_ = false;
  }
  if (log) log_warning("Type-ahead buffer full: keys pass without waiting for corrections");
}

bool TypeAhead::replay_next() {
  log_overflow();
  std::array<HeldEvent, kCapacity> events;
  const std::size_t n = take(events, false);
  if (n == 0) return false;
  const std::size_t downs = send_again(events.data(), n);
  std::unique_lock lock(mutex_);
  downs_sent_ += downs;
  const std::uint64_t target = downs_sent_;
  // Comparing totals means a handled() that arrives before the wait starts is not lost. With 4
  // downs sent earlier and 1 now, the target is 5, so keys from an earlier release_all() are
  // waited for too.
  if (!handled_cv_.wait_for(lock, std::chrono::seconds(1), [&] { return downs_handled_ >= target; })) {
    downs_handled_ = downs_sent_;  // a key the hook never handed on: do not wait for it again
    lock.unlock();
    log_warning("Type-ahead: a replayed key was not reported back in time");
    lock.lock();
  }
  --replaying_;
  return true;
}

// Does not wait for the keys to be handled; it only adds them to downs_sent_, which a later
// replay_next() then takes into account.
void TypeAhead::release_all() {
  log_overflow();
  std::array<HeldEvent, kCapacity> events;
  const std::size_t n = take(events, true);
  if (n == 0) return;
  const std::size_t downs = send_again(events.data(), n);
  std::lock_guard lock(mutex_);
  downs_sent_ += downs;
  --replaying_;
}

void TypeAhead::handled() {
  {
    std::lock_guard lock(mutex_);
    ++downs_handled_;
  }
  handled_cv_.notify_all();
}

}  // namespace mirvane::win32
