/*
 * Carries a file replacement from a temporary file to the final move, leaving the system calls to
 * the platform's step functions. A writer resolves links, creates its temporary, takes bytes
 * through write() and ends with commit(). When a step throws PlatformError, the temporary is
 * discarded before the error goes on to the caller. Each stage first asks whether a fault is
 * injected for this thread, so tests can stop it at a chosen point.
 */
#include "platform/atomic_file.h"

#include <atomic>
#include <optional>
#include <string>
#include <system_error>

#include "base/platform_error.h"
#include "platform/atomic_file_steps.h"

namespace mirvane {

namespace fs = std::filesystem;

namespace {

thread_local std::optional<AtomicWriteStep> t_fault;

// Takes the UTF-8 form of the path byte by byte, so messages do not depend on the native path
// encoding.
std::string path_text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The file a link points to is the one to replace; renaming over the link would turn it into a
// plain file and leave its target stale.
fs::path resolve_target(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    // With an error code, a link that cannot be resolved (a dangling one, say) does not throw; the
    // path is then used as given.
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
  }
  return path;
}

}  // namespace

namespace atomic_file_steps {

bool injected(AtomicWriteStep step) { return t_fault && *t_fault == step; }

[[noreturn]] void fail(const char* doing, const fs::path& target, const std::string& reason) {
  throw PlatformError(std::string(doing) + " '" + path_text(target) + "': " + reason);
}

// In process 42 the first name for "a.txt" is "a.txt.42-0.tmp", the next "a.txt.42-1.tmp". Staying
// in the target's folder keeps both on one file system, which an atomic rename needs.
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

}  // namespace atomic_file_steps

std::mutex& file_writes_lock() {
  static std::mutex lock;
  return lock;
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  // Declared before the writer and so released after it: the writer's cleanup also runs under the
  // lock.
  std::lock_guard lock(file_writes_lock());
  AtomicFileWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : target_(resolve_target(path)) {
  using namespace atomic_file_steps;
  // Fails before a temporary exists, because the destructor does not run for a constructor that
  // throws.
  if (injected(AtomicWriteStep::Open)) fail("Cannot create a temporary file for", target_, kInjectedReason);
  create_temporary(target_, temporary_, handle_);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) atomic_file_steps::discard_temporary(handle_, temporary_);
}

void AtomicFileWriter::abandon(const char* doing, const std::string& why) {
  atomic_file_steps::discard_temporary(handle_, temporary_);
  // Set before fail() throws, so neither the caller's catch block nor the destructor discards a
  // second time.
  committed_ = true;  // nothing left to remove
  atomic_file_steps::fail(doing, target_, why);
}

void AtomicFileWriter::write(std::string_view bytes) {
  using namespace atomic_file_steps;
  try {
    if (injected(AtomicWriteStep::Write)) {  // a full disk: part of the bytes went first
      write_temporary(handle_, target_, bytes.substr(0, bytes.size() / 2));
      abandon("Cannot write the new content of", kInjectedReason);
    }
    write_temporary(handle_, target_, bytes);
  } catch (const PlatformError&) {
    // Reached with committed_ still false when the platform step itself threw. From here on the
    // flag means that no temporary is left, not that the target was replaced.
    if (!committed_) discard_temporary(handle_, temporary_);
    committed_ = true;
    throw;
  }
}

void AtomicFileWriter::commit() {
  using namespace atomic_file_steps;
  try {
    if (injected(AtomicWriteStep::Flush)) abandon("Cannot flush the new content of", kInjectedReason);
    if (injected(AtomicWriteStep::Close)) abandon("Cannot close the new content of", kInjectedReason);
    // Must come before the move: renaming content not yet on the disk could leave a truncated
    // target after a power loss.
    finish_temporary(handle_, target_);
    if (injected(AtomicWriteStep::Replace)) abandon("Cannot replace", kInjectedReason);
    replace_with_temporary(temporary_, target_);
    committed_ = true;
  } catch (const PlatformError&) {
    if (!committed_) discard_temporary(handle_, temporary_);
    committed_ = true;
    throw;
  }
}

// Remembering the earlier fault lets scopes nest: when the inner one ends, the outer step fails
// again.
AtomicWriteFault::AtomicWriteFault(AtomicWriteStep step) : previous_(t_fault) { t_fault = step; }

AtomicWriteFault::~AtomicWriteFault() { t_fault = previous_; }

}  // namespace mirvane
