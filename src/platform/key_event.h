#pragma once

#include <string>

namespace mirvane {

// One key-down reported by the keyboard hook. `name` is UTF-8: the character the key produced
// under the current layout, two characters for a key that produces two (the lam-alef key gives
// "لا"), or a lower-case key word ("enter", "space", "backspace", "left", "ctrl", "f5", ...).
struct KeyEvent {
  std::string name;
};

}  // namespace mirvane
