// The installer and the uninstaller as a user clicks through them, against the installed copy
// named by MIRVANE_RELEASE_DIR and the installer named by MIRVANE_SETUP (scripts/release-tests
// sets both; without them these scenarios are skipped). Their windows are found by title and
// their buttons by the control IDs every such installer page shares.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "e2e_session.h"
#include "mirvane_version.h"

namespace mirvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kNext = 1, kCancel = 2;  // the wizard's Next/Install/Finish/Close and Cancel buttons
constexpr int kBack = 3;               // on every page of a wizard, in no message box
constexpr int kRunNow = 1203;          // the finish page's "Run Mirvane now" box
constexpr int kPageTitle = 1037;       // the title in the wizard's header
constexpr wchar_t kRunningNotice[] = L"Mirvane is running. It will be closed to continue.";

std::wstring widen(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }
const std::wstring kSetupTitle = L"Mirvane " + widen(MIRVANE_VERSION) + L" Setup";
const std::wstring kUninstallTitle = L"Mirvane " + widen(MIRVANE_VERSION) + L" Uninstall";

struct Search {
  std::function<bool(HWND)> accept;
  HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!search->accept(window)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND find_top_level(const std::function<bool(HWND)>& accept) {
  Search search{accept};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND find_descendant(HWND parent, const std::function<bool(HWND)>& accept) {
  Search search{accept};
  EnumChildWindows(parent, visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A visible top-level window that `accept` takes, waited for up to a minute.
HWND wait_for_top_level(const std::function<bool(HWND)>& accept) {
  HWND found = nullptr;
  wait_until(
      [&] {
        found = find_top_level([&](HWND w) { return IsWindowVisible(w) && accept(w); });
        return found != nullptr;
      },
      60s);
  return found;
}

// The wizard whose title starts with `title` (a page may add to it).
HWND wizard(const std::wstring& title) {
  return wait_for_top_level([&](HWND w) { return window_text(w).starts_with(title) && GetDlgItem(w, kBack); });
}

// A message box holding `notice`.
HWND message_box(const std::wstring& notice) {
  return wait_for_top_level([&](HWND w) {
    return class_of(w) == L"#32770" && !GetDlgItem(w, kBack) &&
           find_descendant(w, [&](HWND c) { return window_text(c) == notice; }) != nullptr;
  });
}

// A button's text without its accelerator marks ("&Next >" reads "Next >").
std::wstring label_of(HWND button) {
  std::wstring text = window_text(button);
  std::erase(text, L'&');
  return text;
}

// Waits until the wizard's Next button reads `label` and can be pressed, then presses it. The
// click is posted: what it starts may open a modal box before the click returns.
bool press_when(HWND wizard, const std::wstring& label, std::chrono::milliseconds limit = 60s) {
  HWND next = GetDlgItem(wizard, kNext);
  const bool ready =
      wait_until([&] { return IsWindowVisible(next) && IsWindowEnabled(next) && label_of(next) == label; }, limit);
  EXPECT_TRUE(ready) << "the button reads \"" << to_utf8(label_of(next)) << "\", not \"" << to_utf8(label) << '"';
  if (!ready) return false;
  PostMessageW(next, BM_CLICK, 0, 0);
  return true;
}

bool answer(HWND box, int button) {
  if (!box) return false;
  PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
  return wait_until([&] { return !IsWindow(box); }, 30s);
}

// The visible top-level windows, for failure messages.
std::string visible_windows() {
  std::string out;
  find_top_level([&](HWND w) {
    if (IsWindowVisible(w)) out += "\n  \"" + to_utf8(window_text(w)) + "\" (" + to_utf8(class_of(w)) + ")";
    return false;
  });
  return out.empty() ? " none" : out;
}

HWND mirvane_window() { return FindWindowW(L"MirvaneMainWindow", nullptr); }

// Whether any process runs Mirvane.exe: a program the installer starts is there before the
// installer ends, though its window may come later.
bool mirvane_process_runs() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    found = lstrcmpiW(entry.szExeFile, L"Mirvane.exe") == 0;
  }
  CloseHandle(snapshot);
  return found;
}

class E2eInstallerPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto variable = [](const wchar_t* name) {
      wchar_t value[MAX_PATH];
      const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
      return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(value, n);
    };
    folder_ = variable(L"MIRVANE_RELEASE_DIR");
    setup_ = variable(L"MIRVANE_SETUP");
    if (folder_.empty() || setup_.empty()) GTEST_SKIP() << "MIRVANE_RELEASE_DIR and MIRVANE_SETUP name no release";
    ASSERT_EQ(mirvane_window(), nullptr) << "a Mirvane runs already";
  }
  void TearDown() override {
    // A Mirvane the finish page started is no Process of ours: ask it to close.
    if (HWND w = mirvane_window()) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      wait_until([] { return mirvane_window() == nullptr; }, 20s);
    }
  }

  Process start_mirvane() const { return Process(folder_ / "Mirvane.exe", {}, L"", folder_); }
  Process start_setup() const { return Process(setup_, {}, L"", folder_.parent_path()); }

  fs::path folder_, setup_;
};

// Over a running Mirvane the installer asks before it ends it: declined, nothing changes and
// Mirvane runs on; accepted, Mirvane is ended, the upgrade completes, and the finish page's
// "Run Mirvane now" starts the new copy.
TEST_F(E2eInstallerPages, UpgradeAsksBeforeEndingMirvaneAndRunsTheNewCopyAtTheEnd) {
  Process mirvane = start_mirvane();
  ASSERT_NE(MainWindow::of(mirvane).window, nullptr);

  {
    Process declined = start_setup();
    HWND w = wizard(kSetupTitle);
    ASSERT_NE(w, nullptr) << "no setup window; windows:" << visible_windows();
    ASSERT_TRUE(press_when(w, L"Next >"));   // components
    ASSERT_TRUE(press_when(w, L"Install"));  // folder
    ASSERT_TRUE(answer(message_box(kRunningNotice), IDCANCEL)) << "no notice that Mirvane runs; windows:" << visible_windows();
    // The installation stops there, saying so, and only Cancel is left to press.
    HWND header = GetDlgItem(w, kPageTitle);
    EXPECT_TRUE(wait_until([&] { return window_text(header) == L"Installation Aborted"; }, 60s))
        << to_utf8(window_text(header));
    PostMessageW(GetDlgItem(w, kCancel), BM_CLICK, 0, 0);
    EXPECT_TRUE(declined.wait(30s).has_value());
    EXPECT_TRUE(mirvane.running()) << "declined, yet Mirvane was ended";
  }

  Process accepted = start_setup();
  HWND w = wizard(kSetupTitle);
  ASSERT_NE(w, nullptr) << "no setup window; windows:" << visible_windows();
  ASSERT_TRUE(press_when(w, L"Next >"));
  ASSERT_TRUE(press_when(w, L"Install"));
  ASSERT_TRUE(answer(message_box(kRunningNotice), IDOK));
  EXPECT_TRUE(mirvane.wait(60s).has_value()) << "Mirvane still runs";
  ASSERT_TRUE(press_when(w, L"Finish"));
  // The box is ticked unless the user unticks it, and its program starts as Finish closes.
  EXPECT_TRUE(wait_until([] { return mirvane_window() != nullptr; }, 60s)) << "Run Mirvane now did not run it";
  EXPECT_EQ(accepted.wait(30s), std::optional<DWORD>(0));
}

// The finish page's box unticked, Finish starts nothing.
TEST_F(E2eInstallerPages, FinishStartsNothingWhenRunNowIsUnticked) {
  Process setup = start_setup();
  HWND w = wizard(kSetupTitle);
  ASSERT_NE(w, nullptr) << "no setup window; windows:" << visible_windows();
  ASSERT_TRUE(press_when(w, L"Next >"));
  ASSERT_TRUE(press_when(w, L"Install"));
  ASSERT_TRUE(wait_until([&] { return label_of(GetDlgItem(w, kNext)) == L"Finish"; }, 60s));
  HWND run_now = find_descendant(w, [](HWND c) { return GetDlgCtrlID(c) == kRunNow; });
  ASSERT_NE(run_now, nullptr) << "no Run Mirvane now box";
  EXPECT_EQ(label_of(run_now), L"Run Mirvane now");
  EXPECT_EQ(SendMessageW(run_now, BM_GETCHECK, 0, 0), BST_CHECKED);
  PostMessageW(run_now, BM_CLICK, 0, 0);
  ASSERT_TRUE(wait_until([&] { return SendMessageW(run_now, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 10s));
  ASSERT_TRUE(press_when(w, L"Finish"));
  EXPECT_EQ(setup.wait(30s), std::optional<DWORD>(0));
  EXPECT_FALSE(mirvane_process_runs());
}

// The uninstaller keeps the settings unless "Remove my settings" is ticked on its components
// page; it asks before it ends a running Mirvane. The uninstaller runs as a copy of itself,
// so its window is found by title alone.
TEST_F(E2eInstallerPages, UninstallRemovesTheSettingsWhenAskedAndEndsMirvaneAfterAsking) {
  Process mirvane = start_mirvane();
  ASSERT_NE(MainWindow::of(mirvane).window, nullptr);
  Process uninstall(folder_ / "uninstall.exe", {}, L"", folder_.parent_path());
  HWND w = wizard(kUninstallTitle);
  ASSERT_NE(w, nullptr) << "no uninstall window; windows:" << visible_windows();
  ASSERT_TRUE(press_when(w, L"Next >"));  // confirm
  // Components: the second item is "Remove my settings", ticked with the space bar.
  HWND tree = nullptr;
  ASSERT_TRUE(wait_until(
      [&] {
        tree = find_descendant(w, [](HWND c) { return class_of(c) == L"SysTreeView32" && IsWindowVisible(c); });
        return tree != nullptr;
      },
      30s));
  ASSERT_TRUE(wait_until([&] { return label_of(GetDlgItem(w, kNext)) == L"Uninstall"; }, 30s));
  PostMessageW(tree, WM_KEYDOWN, VK_HOME, 0);
  PostMessageW(tree, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(tree, WM_KEYUP, VK_DOWN, 0);
  PostMessageW(tree, WM_CHAR, L' ', 0);
  ASSERT_TRUE(press_when(w, L"Uninstall"));
  ASSERT_TRUE(answer(message_box(kRunningNotice), IDOK)) << "no notice that Mirvane runs; windows:" << visible_windows();
  EXPECT_TRUE(mirvane.wait(60s).has_value()) << "Mirvane still runs";
  ASSERT_TRUE(press_when(w, L"Close"));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(folder_ / "Mirvane.exe"); }, 30s));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(folder_ / "config"); }, 30s)) << "the settings stayed";
}

}  // namespace
}  // namespace mirvane::e2e
