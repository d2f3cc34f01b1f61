#pragma once

#include <cstdint>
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

// The operating system's half. Each step throws through fail() and leaves the temporary for
// discard_temporary().
unsigned long process_id();
// A new temporary beside `target` (no link), open for writing, with the permissions of `target`
// where the system keeps them per file.
void create_temporary(const std::filesystem::path& target, std::filesystem::path& temporary, std::intptr_t& handle);
void write_temporary(std::intptr_t handle, const std::filesystem::path& target, std::string_view bytes);
// Flushes the temporary to the disk and closes it (`handle` becomes -1 even on failure).
void finish_temporary(std::intptr_t& handle, const std::filesystem::path& target);
// Moves the closed temporary over `target`, keeping its attributes where the system has them.
void replace_with_temporary(const std::filesystem::path& temporary, const std::filesystem::path& target);
// Closes the temporary if it is open and removes it; never throws.
void discard_temporary(std::intptr_t& handle, const std::filesystem::path& temporary) noexcept;

}  // namespace mirvane::atomic_file_steps
