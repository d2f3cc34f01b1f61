#pragma once

#include <cstdint>

#include "platform/processes.h"

namespace mirvane::win32 {

// Processes on a Toolhelp snapshot, CommandLineToArgvW and CreateProcessW. Any thread.
//
// A replacement passes the new instance an inherited handle to the old one (its value in the
// environment variable MIRVANE_REPLACED_PROCESS). The new instance leaves that process out of
// image_names: the old instance may take a moment to end (under Wine, about 2 s for a program
// that has shown a window) and must not count against the new one's single-instance check.
// Holding the handle for the life of the process keeps its id from being reused.
class Win32Processes final : public Processes {
 public:
  Win32Processes();
  std::vector<std::string> image_names() override;
  std::vector<std::string> arguments() override;
  // Starts the same executable (GetModuleFileNameW) with `arguments`, each quoted so that the
  // new instance's CommandLineToArgvW gives them back exactly, then ends this process at once
  // (TerminateProcess: nothing else runs). Throws PlatformError, and this process goes on, when
  // the new instance cannot be started.
  void replace_process(const std::vector<std::string>& arguments) override;

  // The process this one replaced, 0 when it was not started by a replacement.
  std::uint32_t replaced_process_id() const;
};

}  // namespace mirvane::win32
