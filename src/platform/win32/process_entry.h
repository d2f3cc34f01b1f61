#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirvane::win32 {

// The folder that holds the running executable (the data directory).
std::filesystem::path executable_directory();

// The environment variable `name` as UTF-8, nullopt when unset. Read from the process's wide
// environment block, so a user name outside the ANSI code page survives; "APPDATA" unset or
// empty is the roaming application data folder as the shell knows it.
std::optional<std::string> environment_variable(const std::string& name);

// Ends the process at once with `code`: no destructors run, so background threads that still
// use the application never see it destroyed. The process-end actions run first.
[[noreturn]] void end_process(int code);

// What must be undone however the process ends, also when a restart ends it at once: the tray
// icon, which the shell would otherwise keep as a ghost until the mouse passes over it. Any
// thread; each action runs once, in the order added, on the ending thread, and must not throw.
void at_process_end(std::function<void()> action);
void run_process_end_actions() noexcept;

}  // namespace mirvane::win32
