#pragma once

#include <string>
#include <vector>

namespace mirvane {

// The process list and the running program's own process. Texts are UTF-8.
class Processes {
 public:
  virtual ~Processes() = default;
  // Makes this process the program's one instance in the user's session, for as long as it
  // runs; false when another instance already is. The new instance of a replacement takes over
  // from the one it replaces, waiting (bounded) for it to end.
  virtual bool claim_single_instance() = 0;
  // The argument list: the program's own path followed by its arguments.
  virtual std::vector<std::string> arguments() = 0;
  // Replaces the running process with a new instance of the same executable started with
  // `arguments` (after its path), each reaching it as one argument; the current process ends at
  // once. On the simulated desktop the request is recorded and the call returns.
  virtual void replace_process(const std::vector<std::string>& arguments) = 0;
};

}  // namespace mirvane
