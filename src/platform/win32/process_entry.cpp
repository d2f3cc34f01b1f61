/*
 * Finds the running executable's folder and keeps one process-wide list of actions that
 * end_process runs before it calls ExitProcess. The list and its mutex are function-local statics,
 * built on first use, so code running during static initialization can already add to them.
 */
#include "platform/win32/process_entry.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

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
