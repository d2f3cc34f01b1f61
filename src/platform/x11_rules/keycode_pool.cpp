#include "platform/x11_rules/keycode_pool.h"

namespace mirvane::x11_rules {

SpareKeycodePool::SpareKeycodePool(std::vector<std::uint8_t> spare_keycodes) {
  for (const std::uint8_t keycode : spare_keycodes) entries_.push_back({keycode, 0, std::nullopt});
}

std::optional<SpareKeycodePool::Slot> SpareKeycodePool::take(Keysym keysym, Millis now) {
  Entry* oldest = nullptr;
  for (Entry& e : entries_) {
    if (e.keysym == keysym && keysym != 0) {
      e.last_use = now;
      return Slot{e.keycode, false};
    }
    if (!e.last_use) {
      if (!oldest || oldest->last_use) oldest = &e;
    } else if (!oldest || (oldest->last_use && *e.last_use < *oldest->last_use)) {
      oldest = &e;
    }
  }
  if (!oldest || (oldest->last_use && now - *oldest->last_use < kRebindGuard)) return std::nullopt;
  oldest->keysym = keysym;
  oldest->last_use = now;
  return Slot{oldest->keycode, true};
}

std::optional<SpareKeycodePool::Millis> SpareKeycodePool::ready_at() const {
  std::optional<Millis> earliest;
  for (const Entry& e : entries_) {
    const Millis free_at = e.last_use ? *e.last_use + kRebindGuard : Millis{0};
    if (!earliest || free_at < *earliest) earliest = free_at;
  }
  return earliest;
}

std::vector<std::uint8_t> SpareKeycodePool::bound_keycodes() const {
  std::vector<std::uint8_t> keycodes;
  for (const Entry& e : entries_)
    if (e.keysym != 0) keycodes.push_back(e.keycode);
  return keycodes;
}

void SpareKeycodePool::forget(std::uint8_t keycode) {
  for (Entry& e : entries_)
    if (e.keycode == keycode) {
      e.keysym = 0;
      e.last_use.reset();
    }
}

}  // namespace mirvane::x11_rules
