#pragma once

#include <filesystem>

#include "app/logging_setup.h"

namespace mirvane {

// Where the Linux program keeps its files.
struct ProgramFolders {
  std::filesystem::path data;    // profiles, images, factory/config
  std::filesystem::path config;  // the settings files the user changes
  std::filesystem::path logs;    // empty: log_directory_for's choice
  bool installed = false;
};

// Installed (the executable in PREFIX/bin, with PREFIX/share/mirvane beside bin): the data is
// PREFIX/share/mirvane, which an upgrade replaces, the settings live in the user's
// $XDG_CONFIG_HOME/mirvane (else ~/.config/mirvane) and the logs in $XDG_STATE_HOME/mirvane
// (else ~/.local/state/mirvane), where the base directory rules put logs. Relative XDG values
// are ignored, as those rules say. Anywhere else (the build tree, a copy of it) the folder of the
// executable holds everything, as it does on Windows.
//
// Throws std::runtime_error when installed and neither the XDG variable nor HOME says where the
// settings go.
ProgramFolders linux_program_folders(const std::filesystem::path& executable_dir, const EnvironmentLookup& environment);

}  // namespace mirvane
