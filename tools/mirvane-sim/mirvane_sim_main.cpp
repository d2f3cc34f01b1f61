// mirvane-sim: runs Mirvane on the simulated desktop from a script.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "settings/data_files.h"
#include "sim_script.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code error;
#ifdef _WIN32
  std::filesystem::path self = std::filesystem::canonical(std::filesystem::path(argv[0]), error);
#else
  // Started through PATH, argv[0] is a bare name that says nothing about where the program is.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  if (error) self = std::filesystem::absolute(std::filesystem::path(argv[0]));
#ifdef _WIN32
  // JSON lines end in LF alone, as on every system.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Standard input closed (`<&-`): reading it is an error, not an empty script.
#ifdef _WIN32
  const bool stdin_closed = _get_osfhandle(0) == -1;
#else
  const bool stdin_closed = fcntl(STDIN_FILENO, F_GETFD) == -1;
#endif
  if (stdin_closed) std::cin.setstate(std::ios::badbit);
  return mirvane::mirvane_sim(args, mirvane::program_data_dir(self.parent_path()), std::cin, std::cout, std::cerr);
}
