#include "platform/sim/sim_desktop.h"

#include <nlohmann/json.hpp>

#include "text/utf.h"

namespace mirvane {

using namespace std::chrono_literals;

SimDesktop::SimDesktop() {
  windows_.bring_to_front("Desktop");
  windows_.set_layout(0x409);
}

// Threads must be joined here, before the members they may use are destroyed.
SimDesktop::~SimDesktop() { clock_.stop(); }

void SimDesktop::type(std::u32string_view text, const std::function<void()>& after) {
  for (char32_t c : text) {
    hook_.user_key_down(key_for_char(c));
    if (after) {
      after();
    } else {
      settle();
    }
  }
}

bool SimDesktop::advance(Clock::Millis duration) {
  const Clock::Millis end = clock_.now() + duration;
  while (clock_.now() < end) {
    if (replaced()) return false;
    clock_.sleep_for(1ms);
  }
  return !replaced();
}

bool SimDesktop::run_until(const std::function<bool()>& done, Clock::Millis limit) {
  const Clock::Millis end = clock_.now() + limit;
  for (;;) {
    if (replaced()) return false;
    // Tested before the limit, so a condition that comes true exactly at the limit still counts.
    if (done()) return true;
    if (clock_.now() >= end) return false;
    clock_.sleep_for(1ms);
  }
}

bool SimDesktop::settle(Clock::Millis quiet, Clock::Millis limit) {
  const Clock::Millis start = clock_.now();
  return run_until(
      [&] {
        const auto last = windows_.last_event_at();
        // Quiet is measured from the call at the earliest: called at 1000 ms with the last event
        // at 1200 ms, a quiet of 300 ms ends at 1500 ms.
        const Clock::Millis since = std::max(start, last.value_or(start));
        return clock_.now() - since >= quiet;
      },
      limit);
}

SimDesktop::Show SimDesktop::show() const {
  Show out;
  if (const auto front = windows_.front()) {
    out.window = front->title;
    out.text = front->text;
    out.line = front->line;
    out.column = front->column;
  }
  out.clipboard = clipboard_.text();
  out.clipboard_changes = clipboard_.write_count();
  return out;
}

std::string SimDesktop::show_json() const {
  const Show s = show();
  nlohmann::ordered_json j;
  j["window"] = s.window;
  j["text"] = output_utf8(s.text);
  j["caret"] = nlohmann::ordered_json::array({s.line, s.column});
  j["clipboard"] = s.clipboard ? nlohmann::ordered_json(output_utf8(utf16_to_u32(*s.clipboard))) : nlohmann::ordered_json();
  j["clipboard_changes"] = s.clipboard_changes;
  return json_line(j);
}

}  // namespace mirvane
