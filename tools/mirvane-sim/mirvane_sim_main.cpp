// mirvane-sim: runs Mirvane on the simulated desktop from a script.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sim_script.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code error;
  std::filesystem::path self = std::filesystem::canonical(std::filesystem::path(argv[0]), error);
  if (error) self = std::filesystem::absolute(std::filesystem::path(argv[0]));
#ifdef _WIN32
  // JSON lines end in LF alone, as on every system.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return mirvane::mirvane_sim(args, self.parent_path(), std::cin, std::cout, std::cerr);
}
