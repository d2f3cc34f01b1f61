#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logging_setup.h"
#include "app/platform_services.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_views.h"

namespace mirvane {

// The simulated desktop with the program's headless windows: everything the program entry
// needs. Construct it on the driver's thread. Stop its desktop before destroying an
// Application built on it (the destructor stops it too).
struct SimSession {
  SimDesktop desktop;
  SimMainWindow main_window;
  SimTrayIcon tray_icon;
  SimDialogs dialogs;

  ~SimSession() { desktop.stop(); }
  PlatformServices services();
};

// The simulated program's own path, the first element of its argument list.
inline constexpr const char* kSimProgramPath = "C:\\Program Files\\Mirvane\\Mirvane.exe";

struct SimRunOptions {
  std::filesystem::path data_dir;
  bool trace = false;
  bool trace_keys = false;  // each key-down the key input reports, typed
  // The layout of the desktop's window when the program starts (--layout): a program started
  // while a right-to-left layout is in use, as after a restart. Default 0x409.
  std::optional<std::uintptr_t> startup_layout;
  // The simulated program's own arguments (after its path).
  std::vector<std::string> program_arguments;
  // Where the log directory is found (APPDATA, else the home directory).
  EnvironmentLookup environment = process_environment();
};

// Runs the real application on a fresh simulated desktop and plays `script` against it, one
// command per line. Output (show, dump, --trace and a restart) goes to `out` as JSON lines;
// diagnostics to `err`. Returns 0, 2 for a line it cannot run (the message names the line), or
// 1 when the application cannot start.
int run_sim_script(const SimRunOptions& options, std::istream& script, std::ostream& out, std::ostream& err);

// The command line: [--data-dir DIR] [--layout ID] [--trace] [--trace-keys] [SCRIPT] [-- ARG...]. `default_data_dir` is the
// directory beside the executable. Reads the script from SCRIPT, else from `in`.
int mirvane_sim(const std::vector<std::string>& args, const std::filesystem::path& default_data_dir, std::istream& in,
                std::ostream& out, std::ostream& err);

// A TEXT argument with its escapes (\n, \t, \\, \uXXXX, \U00XXXXXX) resolved, as UTF-32;
// nullopt for a malformed escape.
std::optional<std::u32string> unescape_text(std::string_view text);

}  // namespace mirvane
