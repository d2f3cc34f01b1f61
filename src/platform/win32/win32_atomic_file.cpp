/*
 * Windows steps for replacing a file's content in one move: create a temporary beside the target,
 * write it, flush and close it, then move it over the target. The open file passes between the
 * steps as an intptr_t, with -1 meaning that none is open. discard_temporary cleans up whichever
 * stage was reached. Failures go to fail() with the target and the system's reason.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/atomic_file_steps.h"
#include "text/utf.h"

namespace mirvane::atomic_file_steps {

namespace fs = std::filesystem;

namespace {

std::string system_reason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    text = utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
    LocalFree(buffer);
    // System messages end in a period and a line break, which would spoil a sentence built around
    // the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

std::string last_reason() { return system_reason(GetLastError()); }

}  // namespace

unsigned long process_id() { return GetCurrentProcessId(); }

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

void create_temporary(const fs::path& target, fs::path& temporary, std::intptr_t& handle) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = temporary_beside(target);
    // CREATE_NEW refuses an existing name, so no other file is ever overwritten, and share mode 0
    // keeps others from opening the temporary until it is closed.
    h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    // Only a name already taken is worth another attempt; any other error would meet the next name
    // as well.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) fail("Cannot create a temporary file for", target, system_reason(code));
  }
  if (h == INVALID_HANDLE_VALUE) fail("Cannot create a temporary file for", target, "no free temporary name");
  handle = reinterpret_cast<std::intptr_t>(h);
}

void write_temporary(std::intptr_t handle, const fs::path& target, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Pieces of at most 1 MiB keep the length within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // A write that succeeds with 0 bytes counts as a failure, since the loop would otherwise never
    // advance.
    if (!WriteFile(as_handle(handle), bytes.data() + done, chunk, &written, nullptr) || written == 0)
      fail("Cannot write the new content of", target, last_reason());
    done += written;
  }
}

void finish_temporary(std::intptr_t& handle, const fs::path& target) {
  const HANDLE h = as_handle(handle);
  // The content must reach the disk before the move, or a power loss could leave the target's name
  // on incomplete data.
  if (!FlushFileBuffers(h)) fail("Cannot flush the new content of", target, last_reason());
  // Cleared before closing, so that discard_temporary does not close the same handle again if
  // CloseHandle fails.
  handle = -1;
  if (!CloseHandle(h)) fail("Cannot close the new content of", target, last_reason());
}

void replace_with_temporary(const fs::path& temporary, const fs::path& target) {
  // The replacement keeps the attributes of the file it replaces, which a move would lose; a
  // read-only file refuses the move until its attribute is lifted.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
  if (existed && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read first, because restoring the attributes may overwrite the thread's last error.
    const std::string why = last_reason();
    if (existed) SetFileAttributesW(target.c_str(), attributes);
    fail("Cannot replace", target, why);
  }
  // Only the bits in kKept are put back: a hidden, compressed file becomes hidden again, but its
  // compression bit is not passed on.
  if (existed && (attributes & kKept)) SetFileAttributesW(target.c_str(), attributes & kKept);
}

// May follow any stage: -1 skips the close, and the result of the deletion is ignored. The handle
// is closed first because the file was opened without delete sharing.
void discard_temporary(std::intptr_t& handle, const fs::path& temporary) noexcept {
  if (handle != -1) CloseHandle(as_handle(handle));
  handle = -1;
  DeleteFileW(temporary.c_str());
}

}  // namespace mirvane::atomic_file_steps
