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

void write_file(const fs::path& target, std::string_view bytes) {
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    tmp = temporary_beside(target);
    if (injected(AtomicWriteStep::Open)) fail("Cannot create a temporary file for", target, kInjectedReason);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) fail("Cannot create a temporary file for", target, errno_reason(errno));
  }
  if (fd < 0) fail("Cannot create a temporary file for", target, "no free temporary name");

  auto abandon = [&](const char* doing, const std::string& why) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    fail(doing, target, why);
  };

  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

  std::size_t done = 0;
  while (done < bytes.size()) {
    if (injected(AtomicWriteStep::Write)) {
      (void)!::write(fd, bytes.data() + done, (bytes.size() - done) / 2);
      abandon("Cannot write the new content of", kInjectedReason);
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) abandon("Cannot write the new content of", errno_reason(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  if (bytes.empty() && injected(AtomicWriteStep::Write)) abandon("Cannot write the new content of", kInjectedReason);
  if (injected(AtomicWriteStep::Flush)) abandon("Cannot flush the new content of", kInjectedReason);
  if (::fsync(fd) != 0) abandon("Cannot flush the new content of", errno_reason(errno));
  if (injected(AtomicWriteStep::Close)) abandon("Cannot close the new content of", kInjectedReason);
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0) abandon("Cannot close the new content of", errno_reason(errno));
  if (injected(AtomicWriteStep::Replace)) abandon("Cannot replace", kInjectedReason);
  if (::rename(tmp.c_str(), target.c_str()) != 0) abandon("Cannot replace", errno_reason(errno));

  // Make the rename itself durable; the content is already in place, so a failure here is moot.
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace mirvane::atomic_file_steps
