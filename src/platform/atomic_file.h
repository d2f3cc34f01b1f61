#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// Replaces a file only with completely written new content: the bytes go to a fresh temporary
// file in the same folder, which is flushed to the disk and then moved over the target in one
// atomic step. Until that step the previous file is untouched; on any failure the temporary is
// removed and the previous file stays byte for byte. A symbolic link is followed, so the file it
// points to is replaced and the link stays.
//
// Throws PlatformError whose what() names the file, the step that failed and the system's
// reason. Any thread may call it; two concurrent writes of one file leave one of the two
// contents whole.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The same for content that arrives in pieces: write() puts each piece into the temporary file,
// commit() flushes it and moves it over the target (keeping the target's permissions and, on
// Windows, its attributes); a writer destroyed without commit() removes its temporary and leaves
// the target as it was. Throws PlatformError as write_file_atomically does.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view bytes);
  void commit();
  // Where the new content is written until commit().
  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  void abandon(const char* doing, const std::string& why);

  std::filesystem::path target_, temporary_;
  std::intptr_t handle_ = -1;  // the temporary's descriptor or Windows handle; -1 when closed
  bool committed_ = false;
};

// Held by write_file_atomically for the whole of each write. Whoever ends the process at once (the
// restart) takes it first, so that a write under way finishes and none starts after it.
std::mutex& file_writes_lock();

// The steps of a write, in order, for fault injection.
enum class AtomicWriteStep { Open, Write, Flush, Close, Replace };

// Test seam: while an instance lives, writes on the constructing thread fail at `step` as if the
// system had refused it (a failed Write has written part of the bytes first, like a full disk).
// Other threads are not affected.
class AtomicWriteFault {
 public:
  explicit AtomicWriteFault(AtomicWriteStep step);
  ~AtomicWriteFault();
  AtomicWriteFault(const AtomicWriteFault&) = delete;
  AtomicWriteFault& operator=(const AtomicWriteFault&) = delete;

 private:
  std::optional<AtomicWriteStep> previous_;
};

}  // namespace mirvane
