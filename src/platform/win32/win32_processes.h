#pragma once

#include <cstdint>

#include "platform/processes.h"

namespace mirvane::win32 {

// Processes on a named mutex, CommandLineToArgvW and CreateProcessW. Any thread, but
// claim_single_instance on a thread that lives as long as the process (the mutex is the
// thread's).
//
// The single instance is the owner of the mutex "Local\Mirvane.single-instance": one per user
// session whatever the executable is called, and of two simultaneous starts exactly one wins.
// A replacement passes the new instance an inherited handle to the old one (its value in the
// environment variable MIRVANE_REPLACED_PROCESS); the old instance ends at once, its mutex is
// abandoned, and the new one waits for that (up to 30 s: under Wine a program that has shown a
// window takes about 2 s to end) to take it over.
class Win32Processes final : public Processes {
 public:
  Win32Processes();
  bool claim_single_instance() override;
  std::vector<std::string> arguments() override;
  // Starts the same executable (GetModuleFileNameW) with `arguments`, each quoted so that the
  // new instance's CommandLineToArgvW gives them back exactly, then ends this process at once
  // (TerminateProcess: nothing else runs but the process-end actions). Throws PlatformError, and this process goes on, when
  // the new instance cannot be started.
  void replace_process(const std::vector<std::string>& arguments) override;

  // The process this one replaced, 0 when it was not started by a replacement.
  std::uint32_t replaced_process_id() const;
};

}  // namespace mirvane::win32
