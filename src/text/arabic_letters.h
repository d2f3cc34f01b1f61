#pragma once

namespace mirvane {

// The letters of the lam-alef ligature, which the shaper forms, the conversion's reversed-text
// test looks for at word ends and the typing engine retypes.
inline constexpr char32_t kLam = 0x0644;
inline constexpr char32_t kAlef = 0x0627;

}  // namespace mirvane
