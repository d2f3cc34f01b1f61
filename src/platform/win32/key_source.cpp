#include "platform/win32/key_source.h"

#include <windows.h>

namespace mirvane::win32 {

KeySource classify_key_source(std::uint32_t flags, std::uintptr_t extra_info) noexcept {
  if (!(flags & LLKHF_INJECTED)) return KeySource::Physical;
  // A key injected from a lower integrity level cannot be ours, whatever it carries.
  if (flags & LLKHF_LOWER_IL_INJECTED) return KeySource::OtherProgram;
  if (extra_info == kEngineSignature) return KeySource::Engine;
  if (extra_info == kMacroSignature) return KeySource::Macro;
  return KeySource::OtherProgram;
}

}  // namespace mirvane::win32
