#include "platform/win32/process_entry.h"

#include <windows.h>

#include <string>

namespace mirvane::win32 {

std::filesystem::path executable_directory() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

void end_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace mirvane::win32
