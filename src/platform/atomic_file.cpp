#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "base/platform_error.h"

#ifdef _WIN32
#include <windows.h>

#include "text/utf.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvane {

namespace fs = std::filesystem;

namespace {

thread_local std::optional<AtomicWriteStep> t_fault;

bool injected(AtomicWriteStep step) { return t_fault && *t_fault == step; }

constexpr const char* kInjectedReason = "injected failure";
constexpr int kNameAttempts = 16;

std::string path_text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

[[noreturn]] void fail(const char* doing, const fs::path& target, const std::string& reason) {
  throw PlatformError(std::string(doing) + " '" + path_text(target) + "': " + reason);
}

// The file a link points to is the one to replace; renaming over the link would turn it into a
// plain file and leave its target stale.
fs::path resolve_target(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
  }
  return path;
}

unsigned long process_id();

// Unique per process, call and attempt, so that concurrent writers never share a temporary.
fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = target;
  std::string suffix(1, '.');
  suffix += std::to_string(process_id());
  suffix.push_back('-');
  suffix += std::to_string(counter.fetch_add(1));
  suffix += ".tmp";
  tmp += suffix;
  return tmp;
}

#ifdef _WIN32

unsigned long process_id() { return GetCurrentProcessId(); }

std::string system_reason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    text = utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

std::string last_reason() { return system_reason(GetLastError()); }

void write_file(const fs::path& target, std::string_view bytes) {
  fs::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string reason;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    tmp = temporary_beside(target);
    if (injected(AtomicWriteStep::Open)) fail("Cannot create a temporary file for", target, kInjectedReason);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) fail("Cannot create a temporary file for", target, system_reason(code));
  }
  if (h == INVALID_HANDLE_VALUE) fail("Cannot create a temporary file for", target, "no free temporary name");

  auto abandon = [&](const char* doing, const std::string& why) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(tmp.c_str());
    fail(doing, target, why);
  };

  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (injected(AtomicWriteStep::Write)) {
      DWORD partial = 0;
      WriteFile(h, bytes.data() + done, chunk / 2, &partial, nullptr);
      abandon("Cannot write the new content of", kInjectedReason);
    }
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      abandon("Cannot write the new content of", last_reason());
    done += written;
  }
  if (bytes.empty() && injected(AtomicWriteStep::Write)) abandon("Cannot write the new content of", kInjectedReason);
  if (injected(AtomicWriteStep::Flush)) abandon("Cannot flush the new content of", kInjectedReason);
  if (!FlushFileBuffers(h)) abandon("Cannot flush the new content of", last_reason());
  if (injected(AtomicWriteStep::Close)) abandon("Cannot close the new content of", kInjectedReason);
  const HANDLE closing = h;
  h = INVALID_HANDLE_VALUE;
  if (!CloseHandle(closing)) abandon("Cannot close the new content of", last_reason());
  if (injected(AtomicWriteStep::Replace)) abandon("Cannot replace", kInjectedReason);
  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    abandon("Cannot replace", last_reason());
}

#else

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::string errno_reason(int code) { return std::generic_category().message(code); }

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

#endif

}  // namespace

std::mutex& file_writes_lock() {
  static std::mutex lock;
  return lock;
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  std::lock_guard lock(file_writes_lock());
  write_file(resolve_target(path), bytes);
}

AtomicWriteFault::AtomicWriteFault(AtomicWriteStep step) : previous_(t_fault) { t_fault = step; }

AtomicWriteFault::~AtomicWriteFault() { t_fault = previous_; }

}  // namespace mirvane
