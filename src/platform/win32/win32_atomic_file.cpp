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
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

std::string last_reason() { return system_reason(GetLastError()); }

}  // namespace

unsigned long process_id() { return GetCurrentProcessId(); }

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

}  // namespace mirvane::atomic_file_steps
