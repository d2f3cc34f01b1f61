#pragma once

#include <cstdint>
#include <optional>

namespace mirvane::win32_rules {

// Mandatory integrity levels, as the last sub-authority of their label SIDs.
inline constexpr std::uint32_t kMediumIntegrity = 0x2000;
inline constexpr std::uint32_t kHighIntegrity = 0x3000;

// Under UIPI the system drops, without telling, synthesized input sent to a window of a process
// at a higher integrity level than the sender's: the corrections would be half applied, if at
// all. UIPI follows the integrity level, not TokenElevation: a standard user who elevated with
// an administrator's credentials runs that program as another user. Levels are nullopt where
// the token cannot be read; a process in front that cannot even be queried is out of our reach
// (another user's elevated program), so it refuses, though why is not known; our own level
// unread counts as medium.
enum class Refusal { none, higher_level, unknown_level };
constexpr Refusal input_refusal(std::optional<std::uint32_t> our_level, std::optional<std::uint32_t> front_level) {
  if (!front_level) return Refusal::unknown_level;
  return *front_level > our_level.value_or(kMediumIntegrity) ? Refusal::higher_level : Refusal::none;
}

}  // namespace mirvane::win32_rules
