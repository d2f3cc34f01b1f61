#pragma once

#include <cstdint>

namespace mirvane::win32 {

// Where a low-level keyboard event came from. Our own synthesized keys carry a signature in
// dwExtraInfo; every other key, injected or not, is the user's (on-screen keyboards, input
// methods and automation tools inject keys on the user's behalf).
enum class KeySource {
  Engine,        // KeyOutput Tap and Text steps, and the replacement key of a swap
  Macro,         // the macro steps of KeyOutput::send
  OtherProgram,  // injected by another program
  Physical,      // from a keyboard device
};

inline constexpr std::uintptr_t kEngineSignature = 0x4D525645;  // "MRVE"
inline constexpr std::uintptr_t kMacroSignature = 0x4D52564D;   // "MRVM"

// `flags` and `extra_info` as in KBDLLHOOKSTRUCT.
KeySource classify_key_source(std::uint32_t flags, std::uintptr_t extra_info) noexcept;

inline bool is_user_key(KeySource source) noexcept {
  return source == KeySource::OtherProgram || source == KeySource::Physical;
}

}  // namespace mirvane::win32
