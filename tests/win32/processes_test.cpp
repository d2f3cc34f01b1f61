// Processes with real processes: this test executable starts itself as a child that replaces
// itself with a grandchild, which reports the argument list it received, and as children that
// claim the single instance. This process never claims it.
#include "platform/win32/win32_processes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

constexpr wchar_t kRole[] = L"MIRVANE_TEST_ROLE";
constexpr wchar_t kOut[] = L"MIRVANE_TEST_OUT";
constexpr wchar_t kDone[] = L"MIRVANE_TEST_DONE";

const std::vector<std::string> kArguments = {"600", "with space", "quote\"inside", "trailing\\", "", "a\\\\\"b",
                                             "\u05e9\u05dc\u05d5\u05dd", "-80"};

std::wstring env(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

std::wstring this_executable() {
  wchar_t path[MAX_PATH];
  return std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
}

// Starts this test executable to run one (disabled) test, inheriting the environment; its own
// test output stays out of this run's.
bool start_self(const wchar_t* test, PROCESS_INFORMATION& child) {
  std::wstring command = L"\"" + this_executable() + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = nul;
  const BOOL started =
      CreateProcessW(this_executable().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  CloseHandle(nul);
  return started != FALSE;
}

TEST(ProcessesTest, ListsTheArgumentList) {
  Win32Processes processes;
  const auto arguments = processes.arguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("mirvane_win32_tests"), std::string::npos);
}

TEST(ProcessesTest, ReplacementReceivesExactlyTheArguments) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  const std::wstring out = std::wstring(temp) + L"mirvane-replace-" + tag + L".txt";
  const std::wstring done_name = L"Local\\mirvane-replace-" + tag;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, done_name.c_str());
  ASSERT_NE(done, nullptr);

  SetEnvironmentVariableW(kRole, L"replace");
  SetEnvironmentVariableW(kOut, out.c_str());
  SetEnvironmentVariableW(kDone, done_name.c_str());
  PROCESS_INFORMATION child{};
  const bool started = start_self(L"ProcessesChild.DISABLED_Replace", child);
  SetEnvironmentVariableW(kRole, nullptr);
  SetEnvironmentVariableW(kOut, nullptr);
  SetEnvironmentVariableW(kDone, nullptr);
  ASSERT_TRUE(started);
  CloseHandle(child.hThread);
  EXPECT_EQ(Win32Processes().replaced_process_id(), 0u) << "this process replaced none";

  // A bounded wait for two real process starts, not a timing assertion.
  const DWORD waited = WaitForSingleObject(done, 60000);
  const DWORD child_id = child.dwProcessId;
  DWORD child_exit = 0;
  WaitForSingleObject(child.hProcess, 10000);
  GetExitCodeProcess(child.hProcess, &child_exit);
  CloseHandle(child.hProcess);
  CloseHandle(done);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the replacement never reported; the child exited with " << child_exit;
  EXPECT_EQ(child_exit, 0u) << "the replaced process ends at once, with 0";

  std::ifstream file(std::filesystem::path(out), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  file.close();
  DeleteFileW(out.c_str());
  std::vector<std::string> fields;
  std::string field;
  for (const char c : content.str()) {
    if (c == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  ASSERT_GE(fields.size(), 3u);
  // The child claimed the single instance; the grandchild took it over.
  EXPECT_EQ(fields[0], "claimed");
  EXPECT_EQ(fields[1], std::to_string(child_id));
  std::vector<std::string> expected = {to_utf8(this_executable()), "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=ProcessesChild.DISABLED_Echo"};
  expected.insert(expected.end(), kArguments.begin(), kArguments.end());
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), expected);
}

// The child: replaces itself, passing the arguments on.
TEST(ProcessesChild, DISABLED_Replace) {
  if (env(kRole) != L"replace") GTEST_SKIP();
  SetEnvironmentVariableW(kRole, L"echo");
  ASSERT_TRUE(Win32Processes().claim_single_instance());
  std::vector<std::string> arguments = {"--gtest_also_run_disabled_tests", "--gtest_filter=ProcessesChild.DISABLED_Echo"};
  arguments.insert(arguments.end(), kArguments.begin(), kArguments.end());
  Win32Processes().replace_process(arguments);
  FAIL() << "replace_process returned";
}

// The grandchild: writes whether it took the single instance over, the process it replaced and
// its argument list.
TEST(ProcessesChild, DISABLED_Echo) {
  if (env(kRole) != L"echo") GTEST_SKIP();
  Win32Processes processes;
  std::string content = processes.claim_single_instance() ? "claimed" : "refused";
  content += '\0';
  content += std::to_string(processes.replaced_process_id());
  content += '\0';
  for (const auto& argument : processes.arguments()) {
    content += argument;
    content += '\0';
  }
  {
    std::ofstream file(std::filesystem::path(env(kOut)), std::ios::binary);
    file << content;
  }
  HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, env(kDone).c_str());
  ASSERT_NE(done, nullptr);
  SetEvent(done);
  CloseHandle(done);
}

// A child in the role `role` with the event `event_name` to signal; its exit code.
struct Child {
  HANDLE process = nullptr;
  ~Child() {
    if (process) {
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    }
  }
  DWORD exit_code(DWORD limit_ms) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, limit_ms) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
  }
};

void start_child(Child& child, const wchar_t* role, const std::wstring& event_name) {
  SetEnvironmentVariableW(kRole, role);
  SetEnvironmentVariableW(kDone, event_name.c_str());
  PROCESS_INFORMATION info{};
  const bool started = start_self(L"ProcessesChild.DISABLED_Claim", info);
  SetEnvironmentVariableW(kRole, nullptr);
  SetEnvironmentVariableW(kDone, nullptr);
  ASSERT_TRUE(started);
  CloseHandle(info.hThread);
  child.process = info.hProcess;
}

// Exit codes of the claiming child.
constexpr DWORD kClaimed = 0, kRefused = 3;

// One instance per session, whatever the executable is called: the test executable stands for a
// renamed copy, which process names would not have counted.
TEST(ProcessesTest, SecondInstanceInTheSessionIsRefusedUntilTheFirstEnds) {
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  const std::wstring release_name = L"Local\\mirvane-release-" + tag, claimed_name = L"Local\\mirvane-claimed-" + tag;
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
  HANDLE claimed = CreateEventW(nullptr, TRUE, FALSE, claimed_name.c_str());
  ASSERT_TRUE(release && claimed);

  Child first;
  start_child(first, L"hold", claimed_name + L"|" + release_name);
  ASSERT_EQ(WaitForSingleObject(claimed, 60000), WAIT_OBJECT_0) << "the first instance never claimed";
  {
    Child second;
    start_child(second, L"claim", L"");
    EXPECT_EQ(second.exit_code(60000), kRefused);
  }
  SetEvent(release);
  EXPECT_EQ(first.exit_code(60000), kClaimed);
  {
    Child third;
    start_child(third, L"claim", L"");
    EXPECT_EQ(third.exit_code(60000), kClaimed) << "the instance that ended still counted";
  }
  CloseHandle(release);
  CloseHandle(claimed);
}

// The claiming child: "hold" claims, signals, and ends when told; "claim" claims and ends. The
// exit code says whether it claimed.
TEST(ProcessesChild, DISABLED_Claim) {
  const std::wstring role = env(kRole);
  if (role != L"hold" && role != L"claim") GTEST_SKIP();
  const bool claimed = Win32Processes().claim_single_instance();
  if (role == L"hold" && claimed) {
    const std::wstring events = env(kDone);
    const std::size_t bar = events.find(L'|');
    HANDLE signal = OpenEventW(EVENT_MODIFY_STATE, FALSE, events.substr(0, bar).c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, events.substr(bar + 1).c_str());
    if (signal) SetEvent(signal);
    if (release) WaitForSingleObject(release, 60000);
  }
  ExitProcess(claimed ? kClaimed : kRefused);
}

}  // namespace
}  // namespace mirvane::win32
