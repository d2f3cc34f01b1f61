#pragma once

#include <filesystem>
#include <functional>

#include "app/application.h"
#include "app/logging_setup.h"
#include "app/platform_services.h"

namespace mirvane {

struct ProgramOptions {
  // The data directory: profiles, images, and the settings files (config/, with the factory
  // ones in factory/config).
  std::filesystem::path data_dir;
  // Where the log directory is found (APPDATA, else the home directory).
  EnvironmentLookup environment = process_environment();
  // Where the settings files are read and saved; empty: data_dir/config.
  std::filesystem::path config_dir{};
  // The log directory; empty: the one `environment` gives (log_directory_for).
  std::filesystem::path log_dir{};
};

// The program's entry, shared by Mirvane.exe and mirvane-sim:
// 1. sets up logging (before anything else);
// 2. claims the single instance of the user's session; when another instance has it, shows
//    the error box "Mirvane is already running" and returns 0 without creating anything else;
// 3. builds the Application on the main window of `services` and runs `event_loop` with it on
//    this thread, which is the UI thread, until exit leaves the loop.
// Returns 0, or 1 when the Application cannot be built (logged, and shown in an error box).
//
// A restart's new instance is not refused: it takes the claim over from the instance it
// replaces.
//
// `event_loop` runs the UI until exit; after it returns the Application is destroyed, so it must
// leave no thread running that uses it (the real program ends its process inside it; a
// simulated one stops its clock).
int run_program(const PlatformServices& services, const ProgramOptions& options,
                const std::function<void(Application&)>& event_loop);

inline constexpr const char* kAlreadyRunningTitle = "Mirvane is already running";
inline constexpr const char* kAlreadyRunningText =
    "Mirvane is already running, Please close the app or end the app task using task manager";

}  // namespace mirvane
