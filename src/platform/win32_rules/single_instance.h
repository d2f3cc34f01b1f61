#pragma once

#include <cstdint>

namespace mirvane::win32_rules {

// The Win32 error codes the single-instance mutex answers with.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;

enum class InstanceClaim {
  ours,              // the mutex is new: this is the only copy
  wait_for_owner,    // another copy made it; it may be ending (a replacement) or gone
  already_running,   // another copy holds it where this one cannot open it
  failed,            // the mutex could not be made: the caller reports the error
};

// What CreateMutex's result says. An elevated copy's mutex (made before it had a DACL for the
// user) cannot be opened by a copy that is not elevated: CreateMutex fails with access denied,
// which means a copy is running, not that none is.
constexpr InstanceClaim instance_claim(bool got_handle, std::uint32_t last_error) {
  if (!got_handle) return last_error == kErrorAccessDenied ? InstanceClaim::already_running : InstanceClaim::failed;
  return last_error == kErrorAlreadyExists ? InstanceClaim::wait_for_owner : InstanceClaim::ours;
}

}  // namespace mirvane::win32_rules
