#include "platform/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/platform_error.h"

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

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : target_(resolve_target(path)) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = temporary_beside(target_);
    if (injected(AtomicWriteStep::Open)) fail("Cannot create a temporary file for", target_, kInjectedReason);
    h = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) fail("Cannot create a temporary file for", target_, system_reason(code));
  }
  if (h == INVALID_HANDLE_VALUE) fail("Cannot create a temporary file for", target_, "no free temporary name");
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

void AtomicFileWriter::abandon(const char* doing, const std::string& why) {
  if (handle_ != -1) CloseHandle(as_handle(handle_));
  handle_ = -1;
  DeleteFileW(temporary_.c_str());
  committed_ = true;  // nothing left to remove
  fail(doing, target_, why);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (committed_) return;
  if (handle_ != -1) CloseHandle(as_handle(handle_));
  DeleteFileW(temporary_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  std::size_t done = 0;
  if (injected(AtomicWriteStep::Write)) {
    DWORD partial = 0;
    WriteFile(as_handle(handle_), bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size() / 2, 1u << 20)), &partial, nullptr);
    abandon("Cannot write the new content of", kInjectedReason);
  }
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data() + done, chunk, &written, nullptr) || written == 0)
      abandon("Cannot write the new content of", last_reason());
    done += written;
  }
}

void AtomicFileWriter::commit() {
  if (injected(AtomicWriteStep::Flush)) abandon("Cannot flush the new content of", kInjectedReason);
  if (!FlushFileBuffers(as_handle(handle_))) abandon("Cannot flush the new content of", last_reason());
  if (injected(AtomicWriteStep::Close)) abandon("Cannot close the new content of", kInjectedReason);
  const HANDLE closing = as_handle(handle_);
  handle_ = -1;
  if (!CloseHandle(closing)) abandon("Cannot close the new content of", last_reason());
  if (injected(AtomicWriteStep::Replace)) abandon("Cannot replace", kInjectedReason);
  // The replacement keeps the attributes of the file it replaces; a read-only file refuses to
  // be replaced until its attribute is lifted.
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  const bool had = attributes != INVALID_FILE_ATTRIBUTES;
  if (had && (attributes & FILE_ATTRIBUTE_READONLY)) SetFileAttributesW(target_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::string why = last_reason();
    if (had) SetFileAttributesW(target_.c_str(), attributes);
    abandon("Cannot replace", why);
  }
  if (had) SetFileAttributesW(target_.c_str(), (attributes & kept) ? (attributes & kept) : FILE_ATTRIBUTE_NORMAL);
  committed_ = true;
}

#else

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::string errno_reason(int code) { return std::generic_category().message(code); }

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : target_(resolve_target(path)) {
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = temporary_beside(target_);
    if (injected(AtomicWriteStep::Open)) fail("Cannot create a temporary file for", target_, kInjectedReason);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) fail("Cannot create a temporary file for", target_, errno_reason(errno));
  }
  if (fd < 0) fail("Cannot create a temporary file for", target_, "no free temporary name");
  handle_ = fd;
  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
}

void AtomicFileWriter::abandon(const char* doing, const std::string& why) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  ::unlink(temporary_.c_str());
  committed_ = true;  // nothing left to remove
  fail(doing, target_, why);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (committed_) return;
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  ::unlink(temporary_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  if (injected(AtomicWriteStep::Write)) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    abandon("Cannot write the new content of", kInjectedReason);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) abandon("Cannot write the new content of", errno_reason(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
}

void AtomicFileWriter::commit() {
  if (injected(AtomicWriteStep::Flush)) abandon("Cannot flush the new content of", kInjectedReason);
  if (::fsync(static_cast<int>(handle_)) != 0) abandon("Cannot flush the new content of", errno_reason(errno));
  if (injected(AtomicWriteStep::Close)) abandon("Cannot close the new content of", kInjectedReason);
  const int closing = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(closing) != 0) abandon("Cannot close the new content of", errno_reason(errno));
  if (injected(AtomicWriteStep::Replace)) abandon("Cannot replace", kInjectedReason);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) abandon("Cannot replace", errno_reason(errno));
  committed_ = true;

  // Make the rename itself durable; the content is already in place, so a failure here is moot.
  fs::path dir = target_.parent_path();
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

#endif

std::mutex& file_writes_lock() {
  static std::mutex lock;
  return lock;
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  std::lock_guard lock(file_writes_lock());
  AtomicFileWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

AtomicWriteFault::AtomicWriteFault(AtomicWriteStep step) : previous_(t_fault) { t_fault = step; }

AtomicWriteFault::~AtomicWriteFault() { t_fault = previous_; }

}  // namespace mirvane
