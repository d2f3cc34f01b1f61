/*
 * Plays the process list and the program's own restart from values that a driver sets, all under
 * one mutex. replace_process ends nothing: it records the arguments for replaced() and then tells
 * the listener.
 */
#include "platform/sim/sim_processes.h"

namespace mirvane {

bool SimProcesses::claim_single_instance() {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const std::string& name : image_names_)
    if (name.find("Mirvane.exe") != std::string::npos) ++count;
  // The program's own entry counts too, so one match or none succeeds and two fail.
  return count <= 1;
}

std::vector<std::string> SimProcesses::arguments() {
  std::lock_guard lock(mutex_);
  return arguments_;
}

void SimProcesses::replace_process(const std::vector<std::string>& arguments) {
  std::function<void(const std::vector<std::string>&)> listener;
  {
    std::lock_guard lock(mutex_);
    replaced_ = arguments;
    // The copy is called after the lock is released, so the listener may call replaced() or set
    // another listener.
    listener = listener_;
  }
  if (listener) listener(arguments);
}

void SimProcesses::set_image_names(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  image_names_ = std::move(names);
}

void SimProcesses::set_arguments(std::vector<std::string> arguments) {
  std::lock_guard lock(mutex_);
  arguments_ = std::move(arguments);
}

std::optional<std::vector<std::string>> SimProcesses::replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

void SimProcesses::set_replace_listener(std::function<void(const std::vector<std::string>&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace mirvane
