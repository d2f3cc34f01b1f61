#pragma once

#include <filesystem>
#include <functional>

namespace mirvane::win32 {

// The folder that holds the running executable (the data directory).
std::filesystem::path executable_directory();

// Ends the process at once with `code`: no destructors run, so background threads that still
// use the application never see it destroyed. The process-end actions run first.
[[noreturn]] void end_process(int code);

// What must be undone however the process ends, also when a restart ends it at once: the tray
// icon, which the shell would otherwise keep as a ghost until the mouse passes over it. Any
// thread; each action runs once, in the order added, on the ending thread, and must not throw.
void at_process_end(std::function<void()> action);
void run_process_end_actions() noexcept;

}  // namespace mirvane::win32
