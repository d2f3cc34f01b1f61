#pragma once

#include <filesystem>

#include "platform/processes.h"

namespace mirvane::x11 {

// Processes on POSIX. The single instance holds an exclusive lock (flock) on a file in
// $XDG_RUNTIME_DIR (else /tmp, named with the user id); the lock ends with the process, and a
// replacement, which execs /proc/self/exe in the same process, drops it at the exec (the
// descriptor is close-on-exec) and claims it again in the new image. Any thread.
class PosixProcesses final : public Processes {
 public:
  PosixProcesses();
  explicit PosixProcesses(std::filesystem::path lock_file);
  ~PosixProcesses() override;

  bool claim_single_instance() override;
  std::vector<std::string> arguments() override;
  // Execs the same executable (the caller holds the file-writes lock, so that no data file is
  // left half written). Throws PlatformError, and this process goes on, when the exec fails.
  void replace_process(const std::vector<std::string>& arguments) override;

  static std::filesystem::path default_lock_file();

 private:
  std::filesystem::path lock_file_;
  int descriptor_ = -1;
};

// The folder holding the running executable (/proc/self/exe).
std::filesystem::path executable_directory();

}  // namespace mirvane::x11
