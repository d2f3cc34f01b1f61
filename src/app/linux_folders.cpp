#include "app/linux_folders.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "base/logging_file.h"
#include "settings/data_files.h"

namespace mirvane {
namespace {

namespace fs = std::filesystem;

// $NAME when it is an absolute path, else $HOME/fallback; empty when neither is known.
fs::path xdg_base(const EnvironmentLookup& environment, const std::string& name, const char* fallback) {
  if (const std::optional<std::string> value = environment(name); value && !value->empty()) {
    const fs::path path = path_from_utf8(*value);
    if (path.is_absolute()) return path;
  }
  const std::optional<std::string> home = environment("HOME");
  if (!home || home->empty()) return {};
  return path_from_utf8(*home) / fallback;
}

}  // namespace

ProgramFolders linux_program_folders(const fs::path& executable_dir, const EnvironmentLookup& environment) {
  const fs::path shared = program_data_dir(executable_dir);
  if (shared == executable_dir) return ProgramFolders{executable_dir, executable_dir / "config", {}, false};
  const fs::path config = xdg_base(environment, "XDG_CONFIG_HOME", ".config");
  if (config.empty()) throw std::runtime_error("cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME is set");
  const fs::path state = xdg_base(environment, "XDG_STATE_HOME", ".local/state");
  return ProgramFolders{shared, config / "mirvane", state.empty() ? fs::path() : state / "mirvane", true};
}

}  // namespace mirvane
