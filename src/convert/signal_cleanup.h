#pragma once

#include <filesystem>

namespace mirvane {

// A temporary file that an interrupt or termination (SIGINT, SIGTERM, SIGHUP, and on Windows
// Ctrl+C and Ctrl+Break) removes before the process ends, while this object lives. Best effort:
// a few files at a time, with paths of a usual length.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::filesystem::path& path);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_ = -1;
};

// Installs the handlers, which remove the registered files and then end the process by the
// signal's default action. Called once by the program, before it creates any such file.
void remove_temporaries_on_signals();

}  // namespace mirvane
