#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace mirvane {

// The process list and the program's own process on the simulated desktop. By default the
// running images are "System", "explorer.exe" and "Mirvane.exe" (the program itself) and the
// argument list is the program's path alone. claim_single_instance succeeds unless more than
// one image name contains "Mirvane.exe" (case-sensitive): a test lists another instance so.
//
// replace_process records the new instance's arguments, marks the program as replaced and
// returns. A driver observes it through replaced() (SimDesktop's advance/run_until stop as soon
// as it happens, so time stands still where the process would have ended) or through the
// listener, and then stops driving the old instance. Threads: any.
class SimProcesses final : public Processes {
 public:
  bool claim_single_instance() override;
  std::vector<std::string> arguments() override;
  void replace_process(const std::vector<std::string>& arguments) override;

  void set_image_names(std::vector<std::string> names);
  void set_arguments(std::vector<std::string> arguments);
  // The arguments (after the path) of the instance that replaced the program; nullopt while it
  // has not been replaced. A second replacement request overwrites the first.
  std::optional<std::vector<std::string>> replaced() const;
  // Called on the replacing thread, after the request is recorded.
  void set_replace_listener(std::function<void(const std::vector<std::string>&)> listener);

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::vector<std::string> image_names_{"System", "explorer.exe", "Mirvane.exe"};
  std::vector<std::string> arguments_{"C:\\Program Files\\Mirvane\\Mirvane.exe"};
  std::optional<std::vector<std::string>> replaced_;
  std::function<void(const std::vector<std::string>&)> listener_;
};

}  // namespace mirvane
