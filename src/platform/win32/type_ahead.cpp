#include "platform/win32/type_ahead.h"

#include <windows.h>

#include <array>
#include <chrono>
#include <string>

#include "base/logging.h"

namespace mirvane::win32 {
namespace {

using namespace std::chrono_literals;
// Longer than the slowest handler (the special-Enter macro takes 7 x 200 ms), so a key sent
// after one that starts a macro does not land among the macro's keys.
constexpr auto kReportWait = 2s;

INPUT mouse_input(const win32_rules::KeyRecord& e) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  // At the button's own place, in the whole virtual screen's units (0 to 65535).
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  input.mi.dx = width > 1 ? MulDiv(e.x - left, 65535, width - 1) : 0;
  input.mi.dy = height > 1 ? MulDiv(e.y - top, 65535, height - 1) : 0;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  switch (e.button) {
    case 1: input.mi.dwFlags |= e.down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case 2: input.mi.dwFlags |= e.down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case 3: input.mi.dwFlags |= e.down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
    default:
      input.mi.dwFlags |= e.down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
      input.mi.mouseData = e.button == 5 ? XBUTTON2 : XBUTTON1;
      break;
  }
  input.mi.time = e.time;
  input.mi.dwExtraInfo = e.extra_info;
  return input;
}

INPUT replay_input(const win32_rules::KeyRecord& e) {
  if (e.button != 0) return mouse_input(e);
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = static_cast<WORD>(e.scan);
  if (e.vk == VK_PACKET) {
    input.ki.dwFlags = KEYEVENTF_UNICODE;
  } else {
    input.ki.wVk = static_cast<WORD>(e.vk);
    if (e.flags & LLKHF_EXTENDED) input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
  }
  if (!e.down) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  input.ki.time = e.time;
  input.ki.dwExtraInfo = e.extra_info;
  return input;
}

static_assert(win32_rules::kFlagExtended == LLKHF_EXTENDED && win32_rules::kFlagInjected == LLKHF_INJECTED &&
              win32_rules::kFlagLowerIlInjected == LLKHF_LOWER_IL_INJECTED && win32_rules::kVkPacket == VK_PACKET);

}  // namespace

void TypeAhead::set_gate(std::function<bool()> should_hold, std::function<void()> on_held) {
  std::lock_guard lock(gate_mutex_);
  should_hold_ = std::move(should_hold);
  on_held_ = std::move(on_held);
}

TypeAhead::Seen TypeAhead::on_event(const win32_rules::KeyRecord& event) noexcept {
  try {
    std::lock_guard gate(gate_mutex_);
    Seen seen;
    {
      std::lock_guard lock(mutex_);
      seen = book_.on_event(event, static_cast<bool>(should_hold_), [this] { return should_hold_(); });
    }
    if (seen.verdict == win32_rules::TypeAheadBook::Verdict::hold && on_held_) on_held_();
    return seen;
  } catch (...) {
    return {};
  }
}

TypeAhead::Seen TypeAhead::on_mouse_button(const win32_rules::KeyRecord& event) noexcept {
  try {
    std::lock_guard gate(gate_mutex_);
    Seen seen;
    {
      std::lock_guard lock(mutex_);
      seen = book_.on_mouse_button(event, static_cast<bool>(should_hold_));
    }
    if (seen.verdict == win32_rules::TypeAheadBook::Verdict::hold && on_held_) on_held_();
    return seen;
  } catch (...) {
    return {};
  }
}

void TypeAhead::own_event() noexcept {
  std::lock_guard lock(mutex_);
  book_.own_event();
}

void TypeAhead::handlers_done() noexcept {
  {
    std::lock_guard lock(mutex_);
    book_.handlers_done();
  }
  cv_.notify_all();
}

void TypeAhead::handled(std::uint32_t id) noexcept {
  bool awaited = false;
  {
    std::lock_guard lock(mutex_);
    awaited = book_.handled(id);
  }
  if (awaited) cv_.notify_all();
}

void TypeAhead::log_overflow() {
  bool log = false;
  {
    std::lock_guard lock(mutex_);
    if (book_.overflowed() && !overflow_logged_) log = overflow_logged_ = true;
    if (book_.held() == 0) {
      book_.clear_overflowed();
      overflow_logged_ = false;
    }
  }
  if (log) log_warning("Type-ahead buffer full: the held keys went without corrections");
}

bool TypeAhead::send(Take how, std::uint32_t& id) {
  std::lock_guard sending(send_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (!book_.take(how, batch_)) return false;
  }
  std::array<INPUT, win32_rules::TypeAheadBook::kMaxBatch> inputs;
  for (std::size_t i = 0; i < batch_.size; ++i) inputs[i] = replay_input(batch_.events[i]);
  const UINT sent = SendInput(static_cast<UINT>(batch_.size), inputs.data(), sizeof(INPUT));
  const DWORD error = GetLastError();
  id = batch_.id;
  if (sent == batch_.size) {
    refused_logged_ = false;
    return true;
  }
  {
    // Refused (another desktop or a window of higher integrity has the input): what is held
    // cannot be sent now either; the key-ups owed go out at the next turn.
    std::lock_guard lock(mutex_);
    book_.on_sent(batch_, sent);
    book_.drop_all(batch_);
    book_.on_sent(batch_, 0);
  }
  id = 0;
  if (refused_logged_) return true;  // once until the system takes them again
  refused_logged_ = true;
  log_warning("Type-ahead: the system took " + std::to_string(sent) + " of " + std::to_string(batch_.size) +
              " held key events (error " + std::to_string(error) + "); the keys held were dropped");
  return true;
}

bool TypeAhead::replay_next() {
  log_overflow();
  bool flush = false;
  {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, kReportWait, [this] { return book_.in_flight() == 0; })) {
      book_.forget_in_flight();
      lock.unlock();
      log_warning("Type-ahead: a key's handlers did not finish in time");
      lock.lock();
    }
    flush = book_.flush_requested();
  }
  if (!flush) {
    // Corrections queued by the keys just handled go before the next held key.
    std::lock_guard gate(gate_mutex_);
    if (should_hold_ && should_hold_()) return true;
  }
  std::uint32_t id = 0;
  if (!send(flush ? Take::flush : Take::next, id)) return false;
  if (id == 0) return true;
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, kReportWait, [&] { return !book_.awaiting(id); })) {
    book_.timed_out(id);  // its report, if it still comes, is ignored
    lock.unlock();
    log_warning("Type-ahead: a replayed key was not reported back in time");
  }
  return true;
}

void TypeAhead::release_all() {
  log_overflow();
  std::uint32_t id = 0;
  send(Take::all, id);
}

void TypeAhead::request_flush() noexcept {
  try {
    {
      std::lock_guard lock(mutex_);
      book_.request_flush();
      if (!book_.flush_requested()) return;
    }
    std::lock_guard gate(gate_mutex_);
    if (on_held_) on_held_();
  } catch (...) {
    // The worker finds the request at its next turn anyway.
  }
}

}  // namespace mirvane::win32
