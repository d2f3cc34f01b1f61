#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

// What atomic_file.cpp shares with its operating system's half (platform/win32 or
// platform/posix), which does the writing itself.
namespace mirvane::atomic_file_steps {

inline constexpr const char* kInjectedReason = "injected failure";
inline constexpr int kNameAttempts = 16;

// Whether an AtomicWriteFault on this thread makes `step` fail.
bool injected(AtomicWriteStep step);
[[noreturn]] void fail(const char* doing, const std::filesystem::path& target, const std::string& reason);
// Unique per process, call and attempt, so that concurrent writers never share a temporary.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// The operating system's half.
unsigned long process_id();
// Writes `bytes` to a temporary beside `target` (no link), flushes it to the disk and moves it
// over `target`; on any failure removes the temporary and throws through fail().
void write_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace mirvane::atomic_file_steps
