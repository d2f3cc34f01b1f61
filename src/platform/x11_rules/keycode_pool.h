#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11_rules/key_names.h"

namespace mirvane::x11_rules {

// The spare keycodes (bound to no keysym in the keymap) that type characters the current group
// lacks: presentation forms, the lam-alef ligatures. Clients look a key up on their own side and
// refresh their copy of the keymap lazily after MappingNotify, so a keycode rebound while a
// client still holds the old mapping types the old character, and one unbound right after its
// key was sent types nothing. So a keycode stays bound to its keysym until exit; the least
// recently used one is rebound, and never within kRebindGuard of its last use. One thread.
class SpareKeycodePool {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr Millis kRebindGuard{100};

  explicit SpareKeycodePool(std::vector<std::uint8_t> spare_keycodes);

  struct Slot {
    std::uint8_t keycode = 0;
    bool bind = false;  // the keycode must first be bound to the keysym
  };
  // The keycode to send `keysym` on at `now`; nullopt when there are no spare keycodes, or
  // every one was used within the guard (then wait until ready_at()).
  std::optional<Slot> take(Keysym keysym, Millis now);
  // The earliest time at which take() of a keysym not bound now can succeed; nullopt without
  // spare keycodes.
  std::optional<Millis> ready_at() const;
  // The keycodes bound so far (to be unbound at exit).
  std::vector<std::uint8_t> bound_keycodes() const;
  // A binding failed: the keycode holds nothing known and is taken first next time.
  void forget(std::uint8_t keycode);

 private:
  struct Entry {
    std::uint8_t keycode;
    Keysym keysym = 0;               // 0: unbound
    std::optional<Millis> last_use;  // nullopt: never used
  };
  std::vector<Entry> entries_;
};

}  // namespace mirvane::x11_rules
