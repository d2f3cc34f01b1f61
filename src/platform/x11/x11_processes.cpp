/*
 * Holds the single-instance lock, reads this process's command line and replaces its image, using
 * file locks and /proc/self. The locked descriptor is kept from a successful claim until the
 * destructor or an exec closes it, and replace_process() takes the program name from arguments().
 */
#include "platform/x11/x11_processes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/platform_error.h"

namespace mirvane::x11 {

std::filesystem::path PosixProcesses::default_lock_file() {
  // An empty variable counts as unset.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / "mirvane.lock";
  return std::filesystem::path("/tmp") / ("mirvane-" + std::to_string(getuid()) + ".lock");
}

PosixProcesses::PosixProcesses() : lock_file_(default_lock_file()) {}
PosixProcesses::PosixProcesses(std::filesystem::path lock_file) : lock_file_(std::move(lock_file)) {}

PosixProcesses::~PosixProcesses() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool PosixProcesses::claim_single_instance() {
  // A second open of the file would conflict with this object's own flock, so a repeated claim
  // answers at once.
  if (descriptor_ >= 0) return true;
  const int fd = open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw PlatformError("Cannot open " + lock_file_.string() + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may change errno.
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return false;
    throw PlatformError("Cannot lock " + lock_file_.string() + ": " + std::strerror(error));
  }
  descriptor_ = fd;
  return true;
}

std::vector<std::string> PosixProcesses::arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (const char c : all) {
    // Each argument ends with a NUL, so empty ones are kept: a, NUL, NUL, b, NUL gives "a", "" and
    // "b".
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

void PosixProcesses::replace_process(const std::vector<std::string>& arguments) {
  const std::vector<std::string> own = this->arguments();
  std::vector<char*> argv;
  std::string program = own.empty() ? std::string("mirvane") : own.front();
  argv.push_back(program.data());
  // execv wants writable pointers. These strings must stay alive and unchanged in size once argv
  // points into them.
  std::vector<std::string> copies(arguments);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  // Reached only on failure, because a successful execv does not return.
  throw PlatformError(std::string("Cannot restart Mirvane: ") + std::strerror(errno));
}

std::filesystem::path executable_directory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the current directory stands in.
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace mirvane::x11
