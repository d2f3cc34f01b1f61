// End-to-end: the real Mirvane.exe as a separate process, driven through its standard controls
// as an accessibility or automation tool would.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace mirvane {
namespace {

std::wstring beside_this_executable(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

struct FindContext {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK find_main_window(HWND window, LPARAM lparam) {
  auto* ctx = reinterpret_cast<FindContext*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t title[64];
  if (pid == ctx->process_id && IsWindowVisible(window) && GetWindowTextW(window, title, 64) &&
      std::wstring(title) == L"Mirvane") {
    ctx->found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits for the process's top-level window "Mirvane"; a real process needs real time to start.
HWND wait_for_main_window(DWORD process_id) {
  for (int i = 0; i < 300; ++i) {
    FindContext ctx{process_id, nullptr};
    EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&ctx));
    if (ctx.found) return ctx.found;
    Sleep(50);
  }
  return nullptr;
}

std::wstring text_of(HWND window) {
  wchar_t buffer[128];
  const int n = GetWindowTextW(window, buffer, 128);
  return std::wstring(buffer, n > 0 ? n : 0);
}

// Paths beyond MAX_PATH (a data folder deep in a synced tree) work where the system allows them.
TEST(MirvaneExeTest, ManifestDeclaresLongPathAwareness) {
  HMODULE exe = LoadLibraryExW(beside_this_executable(L"Mirvane.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HRSRC resource = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(resource, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(exe, resource)));
  const std::string manifest(bytes, SizeofResource(exe, resource));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
            std::string::npos);
}

TEST(MirvaneExeTest, ShowsItsWindowTogglesAndEndsCleanlyWhenClosed) {
  std::wstring exe = beside_this_executable(L"Mirvane.exe");
  std::wstring command = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Whatever fails below, the program does not outlive the test: a copy left running would
  // refuse every later one.
  struct Ender {
    PROCESS_INFORMATION& pi;
    ~Ender() {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
      }
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  } ender{pi};

  HWND window = wait_for_main_window(pi.dwProcessId);
  ASSERT_NE(window, nullptr) << "no window titled Mirvane";
  HWND button = FindWindowExW(window, nullptr, L"BUTTON", L"Start/Stop");
  HWND label = FindWindowExW(window, nullptr, L"STATIC", nullptr);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(text_of(label), L"Stopped");
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(text_of(label), L"Running");

  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0) << "Mirvane.exe did not end";
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace mirvane
