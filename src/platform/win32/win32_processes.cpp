#include "platform/win32/win32_processes.h"

#include <windows.h>
#include <shellapi.h>
#include <sddl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/platform_error.h"
#include "platform/win32/command_line.h"
#include "platform/win32/process_entry.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_text.h"
#include "platform/win32_rules/single_instance.h"

namespace mirvane::win32 {
namespace {

constexpr wchar_t kReplacedProcessVariable[] = L"MIRVANE_REPLACED_PROCESS";
constexpr wchar_t kInstanceMutex[] = L"Local\\Mirvane.single-instance";
constexpr DWORD kHandOverWaitMs = 30000;

// The process this one replaced: 0 when it was not started by a replacement.
DWORD predecessor_id() {
  // Worked out once: the variable is removed below, so a second reading would find nothing.
  static const DWORD id = [] {
    wchar_t value[32];
    const DWORD n = GetEnvironmentVariableW(kReplacedProcessVariable, value, 32);
    // 0 means unset or empty. A 64-bit value has at most 20 decimal digits, so 32 characters hold
    // every real handle.
    if (n == 0 || n >= 32) return DWORD{0};
    // Our own children must not take the value for a handle of theirs.
    SetEnvironmentVariableW(kReplacedProcessVariable, nullptr);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
    // While a handle is open the system does not give the process id to another process, so the id
    // stays unambiguous.
    return handle ? GetProcessId(handle) : DWORD{0};  // the handle stays open on purpose
  }();
  return id;
}

std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw_last_error("GetModuleFileNameW");
    // A result equal to the buffer size means the path was cut short, so the buffer doubles (260,
    // 520, 1040) until the path fits.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// An inheritable handle of this process that only the new instance receives.
class InheritedSelf {
 public:
  InheritedSelf() {
    // GetCurrentProcess gives a pseudo-handle that means "myself" in whichever process uses it, so
    // the new instance needs a real one. The rights cover waiting and asking for the process id.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &handle_,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0))
      throw_last_error("DuplicateHandle");
    SIZE_T size = 0;
    // This call is expected to fail; it only reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    if (size && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      // The list keeps a pointer to handle_, not its value, so this object must stay in place
      // while the list is in use; hence no copying.
      if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                    nullptr))
        list_ = list;
      else
        DeleteProcThreadAttributeList(list);
    }
  }
  ~InheritedSelf() {
    if (list_) DeleteProcThreadAttributeList(list_);
    CloseHandle(handle_);
  }
  InheritedSelf(const InheritedSelf&) = delete;
  InheritedSelf& operator=(const InheritedSelf&) = delete;

  HANDLE handle() const { return handle_; }
  // Restricts inheritance to this handle; null when the system offers no such list.
  LPPROC_THREAD_ATTRIBUTE_LIST attribute_list() const { return list_; }

 private:
  HANDLE handle_ = nullptr;
  // Raw storage for the list; resizing it once the list is set up would leave list_ dangling.
  std::string attributes_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

// Read this early so that the variable is gone before children started later could inherit it.
Win32Processes::Win32Processes() { predecessor_id(); }

std::uint32_t Win32Processes::replaced_process_id() const { return predecessor_id(); }

// The mutex's security: every right for the user who runs Mirvane, and a medium integrity label,
// so that a copy that is not elevated can open the mutex an elevated copy made (and so see it).
// Null attributes (the default security) when they cannot be built.
class InstanceMutexSecurity {
 public:
  InstanceMutexSecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    wchar_t* sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
      const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid + L")S:(ML;;NW;;;ME)";
      LocalFree(sid);
      if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
      }
    }
    CloseHandle(token);
  }
  ~InstanceMutexSecurity() {
    if (descriptor_) LocalFree(descriptor_);
  }
  InstanceMutexSecurity(const InstanceMutexSecurity&) = delete;
  InstanceMutexSecurity& operator=(const InstanceMutexSecurity&) = delete;
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

bool Win32Processes::claim_single_instance() {
  static HANDLE held = nullptr;  // kept open, and owned, until the process ends
  if (held) return true;
  InstanceMutexSecurity security;
  HANDLE mutex = CreateMutexW(security.attributes(), TRUE, kInstanceMutex);
  const DWORD error = GetLastError();
  switch (win32_rules::instance_claim(mutex != nullptr, error)) {
    case win32_rules::InstanceClaim::ours:
      held = mutex;
      return true;
    case win32_rules::InstanceClaim::already_running:
      return false;
    case win32_rules::InstanceClaim::failed:
      SetLastError(error);
      throw_last_error("CreateMutexW");
    case win32_rules::InstanceClaim::wait_for_owner:
      break;
  }
  // Another instance made it. It may have ended since (an abandoned mutex is ours to take), or
  // be the instance this one replaces, which is ending now.
  const DWORD waited = WaitForSingleObject(mutex, predecessor_id() != 0 ? kHandOverWaitMs : 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    held = mutex;
    return true;
  }
  CloseHandle(mutex);
  return false;
}

std::vector<std::string> Win32Processes::arguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) throw_last_error("CommandLineToArgvW");
  std::vector<std::string> list;
  try {
    for (int i = 0; i < count; ++i) list.push_back(to_utf8(argv[i]));
  } catch (...) {
    // The array is one block from the system and must be freed also when a conversion throws.
    LocalFree(argv);
    throw;
  }
  LocalFree(argv);
  return list;
}

void Win32Processes::replace_process(const std::vector<std::string>& arguments) {
  const std::wstring path = module_path();
  std::vector<std::wstring> wide;
  wide.reserve(arguments.size());
  for (const auto& a : arguments) wide.push_back(to_wide(a));
  // Not const, because CreateProcessW may write into this buffer.
  std::wstring command_line = build_command_line(path, wide);

  InheritedSelf self;
  // An inherited handle has the same value in the child, so the number is enough: handle 0x1A4
  // travels as "420".
  const std::wstring value = std::to_wstring(reinterpret_cast<std::uintptr_t>(self.handle()));
  if (!SetEnvironmentVariableW(kReplacedProcessVariable, value.c_str())) throw_last_error("SetEnvironmentVariableW");

  STARTUPINFOEXW startup{};
  // The size tells the system which structure it gets. Without a list the plain one is announced,
  // and every inheritable handle is passed on.
  startup.StartupInfo.cb = self.attribute_list() ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
  startup.lpAttributeList = self.attribute_list();
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     self.attribute_list() ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                     &startup.StartupInfo, &process);
  if (!started) {
    // Saved first, since removing the variable may change the last error. It is removed because
    // this process goes on and later children must not see it.
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(kReplacedProcessVariable, nullptr);
    SetLastError(error);
    throw_last_error("CreateProcessW");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Run here because TerminateProcess skips destructors and exit handlers; the system closes the
  // handles left open.
  run_process_end_actions();
  TerminateProcess(GetCurrentProcess(), 0);
}

}  // namespace mirvane::win32
