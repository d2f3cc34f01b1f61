/*
 * Does the file work of an atomic replacement with POSIX calls: create a temporary, write it,
 * flush and close it, rename it over the target. The steps share one descriptor, passed as an
 * integer handle where -1 means closed. A failing step throws with the errno text, and the caller
 * then runs discard_temporary.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/atomic_file_steps.h"

namespace mirvane::atomic_file_steps {

namespace fs = std::filesystem;

namespace {

std::string errno_reason(int code) { return std::generic_category().message(code); }

}  // namespace

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

void create_temporary(const fs::path& target, fs::path& temporary, std::intptr_t& handle) {
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = temporary_beside(target);
    // O_EXCL refuses a name that already exists, such as a leftover of an earlier process with the
    // same id. Only that case tries another name; other errors end the loop at once.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) fail("Cannot create a temporary file for", target, errno_reason(errno));
  }
  if (fd < 0) fail("Cannot create a temporary file for", target, "no free temporary name");
  handle = fd;
  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  // fchmod is not narrowed by the umask, unlike the mode given to open. When the target does not
  // exist yet, stat fails and the mode from open stays.
  if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
}

void write_temporary(std::intptr_t handle, const fs::path& target, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(static_cast<int>(handle), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write just advances done and loops for the rest. A return of 0 sets no errno and
    // could repeat forever, so it is reported as EIO.
    if (n <= 0) fail("Cannot write the new content of", target, errno_reason(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
}

void finish_temporary(std::intptr_t& handle, const fs::path& target) {
  const int fd = static_cast<int>(handle);
  if (::fsync(fd) != 0) fail("Cannot flush the new content of", target, errno_reason(errno));
  // Cleared before close, so that discard_temporary cannot close the same number again after
  // another thread has been given it.
  handle = -1;
  if (::close(fd) != 0) fail("Cannot close the new content of", target, errno_reason(errno));
}

void replace_with_temporary(const fs::path& temporary, const fs::path& target) {
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail("Cannot replace", target, errno_reason(errno));
  // Make the rename itself durable; the content is already in place, so a failure here is moot.
  fs::path dir = target.parent_path();
  // A bare file name has no parent path; its folder is the current directory.
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

void discard_temporary(std::intptr_t& handle, const fs::path& temporary) noexcept {
  // After finish_temporary has closed the file the handle is -1, and only the removal below
  // remains.
  if (handle >= 0) ::close(static_cast<int>(handle));
  handle = -1;
  ::unlink(temporary.c_str());
}

}  // namespace mirvane::atomic_file_steps
