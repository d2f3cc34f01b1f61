#include "platform/win32/process_entry.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"

namespace mirvane::win32 {

std::filesystem::path executable_directory() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated path returns the full buffer size, so 260 units grow to 520 and the call is
    // repeated; a failure returns 0 and yields an empty path.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

namespace {

std::optional<std::string> wide_variable(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return to_utf8(value);
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

}  // namespace

std::optional<std::string> environment_variable(const std::string& name) {
  std::optional<std::string> value = wide_variable(name);
  if (name == "APPDATA" && (!value || value->empty())) {
    wchar_t* folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder && *folder)
      value = to_utf8(folder);
    CoTaskMemFree(folder);
  }
  return value;
}

namespace {

std::mutex& end_actions_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::function<void()>>& end_actions() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

}  // namespace

void at_process_end(std::function<void()> action) {
  std::lock_guard lock(end_actions_lock());
  end_actions().push_back(std::move(action));
}

void run_process_end_actions() noexcept {
  std::vector<std::function<void()>> actions;
  {
    // Swapping the list out under the lock makes each action run once and lets an action call
    // at_process_end without deadlocking.
    std::lock_guard lock(end_actions_lock());
    actions.swap(end_actions());
  }
  for (const auto& action : actions) {
    try {
      action();
    } catch (...) {
      // Ending regardless.
    }
  }
}

void end_process(int code) {
  run_process_end_actions();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace mirvane::win32
