#pragma once

#include <optional>

namespace mirvane::win32_rules {

// Under UIPI the system drops, without telling, synthesized input sent to a window of a process
// running at a higher integrity level: the corrections would be half applied, if at all. An
// elevated program in front while Mirvane is not is such a process. `front_elevated`: its
// TokenElevation, nullopt where the token cannot be read (then nothing is refused on a guess).
constexpr bool refuses_our_input(bool we_are_elevated, std::optional<bool> front_elevated) {
  return !we_are_elevated && front_elevated.value_or(false);
}

}  // namespace mirvane::win32_rules
