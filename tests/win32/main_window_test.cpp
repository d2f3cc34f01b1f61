// The Win32 main window and tray icon in this process: the test thread is their UI thread and
// pumps its messages while other threads call them.
#include "platform/win32/main_window.h"
#include "platform/win32/tray_icon.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mirvane::win32 {
namespace {

// Dispatches this thread's messages until `done` holds (bounded: real threads take real time).
bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  return true;
}

std::wstring text_of(HWND window) {
  wchar_t buffer[128];
  const int n = GetWindowTextW(window, buffer, 128);
  return std::wstring(buffer, n > 0 ? n : 0);
}

HWND find_own_window(const wchar_t* class_name) {
  struct Context {
    const wchar_t* class_name;
    HWND found;
  } ctx{class_name, nullptr};
  EnumWindows(
      [](HWND window, LPARAM lparam) -> BOOL {
        auto* c = reinterpret_cast<Context*>(lparam);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t name[64];
        if (pid == GetCurrentProcessId() && GetClassNameW(window, name, 64) && std::wstring(name) == c->class_name) {
          c->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

struct MainWindowRig {
  Win32MainWindow view;
  int closes = 0, clicks = 0, menu_runs = 0;
  bool fix_numbers = true;
  HWND window = nullptr, button = nullptr, label = nullptr;

  MainWindowRig() {
    view.set_attributes([this] { ++closes; });
    MainWindowContents contents;
    contents.title = "Mirvane";
    contents.icon = MIRVANE_SOURCE_DIR "/data/mirvane-icon.ico";
    contents.image_on = MIRVANE_SOURCE_DIR "/data/on.jpg";
    contents.image_off = MIRVANE_SOURCE_DIR "/data/off.jpg";
    contents.start_stop = [this] { ++clicks; };
    contents.status_text = "Stopped";
    MenuEntry fix{MenuEntry::Kind::check, "Fix numbers", [this] { fix_numbers = !fix_numbers; ++menu_runs; },
                  [this] { return fix_numbers; }};
    contents.menus = {{"File", {MenuEntry{MenuEntry::Kind::command, "Exit", [this] { ++menu_runs; }, {}}}},
                      {"Options", {MenuEntry{MenuEntry::Kind::separator, "", {}, {}}, fix}}};
    view.build(std::move(contents));
    window = find_own_window(L"MirvaneMainWindow");
    button = FindWindowExW(window, nullptr, L"BUTTON", L"Start/Stop");
    label = FindWindowExW(window, nullptr, L"STATIC", nullptr);
  }

  UINT menu_id(int menu, int item) { return GetMenuItemID(GetSubMenu(GetMenu(window), menu), item); }
};

TEST(Win32MainWindow, ShowsStandardControlsAndForwardsTheUsersActions) {
  MainWindowRig rig;
  ASSERT_NE(rig.window, nullptr);
  ASSERT_NE(rig.button, nullptr);
  ASSERT_NE(rig.label, nullptr);
  EXPECT_EQ(text_of(rig.window), L"Mirvane");
  EXPECT_EQ(text_of(rig.label), L"Stopped");
  EXPECT_TRUE(IsWindowVisible(rig.window));
  // Topmost from the start, fixed size: no sizing border, no maximize box.
  EXPECT_TRUE(GetWindowLongPtrW(rig.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongPtrW(rig.window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX));
  // The button shows its image and keeps its text.
  EXPECT_TRUE(GetWindowLongPtrW(rig.button, GWL_STYLE) & BS_BITMAP);
  const auto off = SendMessageW(rig.button, BM_GETIMAGE, IMAGE_BITMAP, 0);
  EXPECT_NE(off, 0);
  rig.view.set_button_image(true);
  EXPECT_NE(SendMessageW(rig.button, BM_GETIMAGE, IMAGE_BITMAP, 0), off);

  SendMessageW(rig.button, BM_CLICK, 0, 0);
  EXPECT_EQ(rig.clicks, 1);
  // The close box runs exit, which decides; the window stays until then.
  SendMessageW(rig.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(rig.closes, 1);
  EXPECT_TRUE(IsWindow(rig.window));

  // Menus: the ticks follow the bound value whoever changed it.
  ASSERT_EQ(GetMenuItemCount(GetMenu(rig.window)), 2);
  HMENU options = GetSubMenu(GetMenu(rig.window), 1);
  EXPECT_TRUE(GetMenuState(options, rig.menu_id(1, 1), MF_BYCOMMAND) & MF_CHECKED);
  SendMessageW(rig.window, WM_COMMAND, rig.menu_id(1, 1), 0);
  EXPECT_EQ(rig.menu_runs, 1);
  SendMessageW(rig.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options), 1);
  EXPECT_FALSE(GetMenuState(options, rig.menu_id(1, 1), MF_BYCOMMAND) & MF_CHECKED);
  rig.fix_numbers = true;
  rig.view.refresh_menus();
  EXPECT_TRUE(GetMenuState(options, rig.menu_id(1, 1), MF_BYCOMMAND) & MF_CHECKED);
}

SIZE size_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

SIZE image_size(HWND button) {
  BITMAP bm{};
  GetObjectW(reinterpret_cast<HBITMAP>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0)), sizeof bm, &bm);
  return {bm.bmWidth, bm.bmHeight};
}

// Moved to a monitor of twice the DPI, the window goes where the system suggests and its
// button, image and label grow with it; back at the first DPI they are as they were.
TEST(Win32MainWindow, FollowsTheDpiOfTheMonitorItIsOn) {
  MainWindowRig rig;
  ASSERT_NE(rig.button, nullptr);
  const UINT dpi = GetDpiForWindow(rig.window);
  const SIZE button = size_of(rig.button), image = image_size(rig.button), label = size_of(rig.label);
  const int font = [&] {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(rig.label, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return std::abs(lf.lfHeight);
  }();

  RECT suggested{40, 50, 400, 400};
  SendMessageW(rig.window, WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2), reinterpret_cast<LPARAM>(&suggested));
  RECT at{};
  GetWindowRect(rig.window, &at);
  EXPECT_EQ(at.left, 40);
  EXPECT_EQ(at.top, 50);
  EXPECT_EQ(image_size(rig.button).cx, image.cx * 2);
  EXPECT_EQ(image_size(rig.button).cy, image.cy * 2);
  EXPECT_EQ(size_of(rig.button).cx, button.cx * 2);
  EXPECT_EQ(size_of(rig.label).cy, label.cy * 2);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(rig.label, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  EXPECT_NEAR(std::abs(lf.lfHeight), font * 2, 1);
  RECT client{};
  GetClientRect(rig.window, &client);
  EXPECT_GT(client.right, size_of(rig.button).cx);

  SendMessageW(rig.window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(size_of(rig.button).cx, button.cx);
  EXPECT_EQ(image_size(rig.button).cx, image.cx);
}

constexpr wchar_t kDpiRole[] = L"MIRVANE_TEST_DPI_CHILD";

// The display's DPI as Windows users set it (under Wine, the LogPixels value): a program that
// starts at 144 DPI builds its window at 150 %. The child reports its DPI and button width.
TEST(Win32MainWindow, StartsAtTheDpiTheUserSet) {
  MainWindowRig here;
  ASSERT_NE(here.button, nullptr);
  const UINT dpi_here = GetDpiForWindow(here.window);
  const LONG button_here = size_of(here.button).cx;

  HKEY desktop = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &desktop),
            ERROR_SUCCESS);
  DWORD old_value = 0, old_size = sizeof old_value, type = 0;
  const bool had = RegQueryValueExW(desktop, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&old_value),
                                    &old_size) == ERROR_SUCCESS;
  const DWORD dpi = dpi_here * 3 / 2;
  RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);

  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + path +
                         L"\" --gtest_also_run_disabled_tests --gtest_filter=Win32MainWindowChild.DISABLED_ReportDpi";
  SetEnvironmentVariableW(kDpiRole, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableW(kDpiRole, nullptr);
  DWORD code = 0;
  if (started) {
    WaitForSingleObject(child.hProcess, 60000);
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  if (had)
    RegSetValueExW(desktop, L"LogPixels", 0, type, reinterpret_cast<const BYTE*>(&old_value), old_size);
  else
    RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
  ASSERT_TRUE(started);

  EXPECT_EQ(code / 10000, dpi) << "the child did not start at the DPI set";
  EXPECT_NEAR(static_cast<double>(code % 10000), button_here * 1.5, 1.0);
}

TEST(Win32MainWindowChild, DISABLED_ReportDpi) {
  if (GetEnvironmentVariableW(kDpiRole, nullptr, 0) == 0) GTEST_SKIP();
  // As Mirvane.exe's manifest declares.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  MainWindowRig rig;
  ExitProcess(rig.button ? GetDpiForWindow(rig.window) * 10000 + static_cast<UINT>(size_of(rig.button).cx) : 1);
}

TEST(Win32MainWindow, CallsFromOtherThreadsRunOnTheUiThreadInOrder) {
  MainWindowRig rig;
  rig.view.move(140, 90);
  std::vector<int> order;
  std::vector<DWORD> threads;
  MainWindowView::Placement seen;
  std::atomic<bool> done{false};
  std::thread other([&] {
    rig.view.set_status_text("Running");
    for (int i = 0; i < 3; ++i)
      rig.view.run_on_ui_thread([&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
    // Answered by the UI thread while it pumps.
    seen = rig.view.placement();
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done.load() && order.size() == 3; }));
  other.join();
  EXPECT_EQ(text_of(rig.label), L"Running");
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(threads, (std::vector<DWORD>(3, GetCurrentThreadId())));
  EXPECT_EQ(seen.x, 140);
  EXPECT_EQ(seen.y, 90);
  EXPECT_FALSE(seen.minimized);
}

TEST(Win32MainWindow, MinimizedWindowReportsAndMovesWhereItComesBack) {
  MainWindowRig rig;
  rig.view.move(120, 80);
  rig.view.minimize();
  auto where = rig.view.placement();
  EXPECT_TRUE(where.minimized);
  EXPECT_EQ(where.x, 120);
  EXPECT_EQ(where.y, 80);
  rig.view.move(200, 150);
  EXPECT_TRUE(rig.view.placement().minimized);
  rig.view.restore();
  where = rig.view.placement();
  EXPECT_FALSE(where.minimized);
  EXPECT_EQ(where.x, 200);
  EXPECT_EQ(where.y, 150);
}

TEST(Win32MainWindow, QuitFromAnotherThreadEndsTheEventLoop) {
  MainWindowRig rig;
  std::thread other([&] { rig.view.quit(); });
  rig.view.run_event_loop();  // returns only once the quit has arrived
  other.join();
  EXPECT_TRUE(IsWindow(rig.window));
}

TEST(Win32TrayIcon, RunsTheDefaultEntryOnItsOwnThreadWhichMayStopTheIcon) {
  Win32TrayIcon tray;
  std::atomic<DWORD> ran_on{0};
  std::atomic<bool> stopped{false};
  Menu menu;
  menu.push_back(MenuEntry{MenuEntry::Kind::command, "Show/Hide",
                           [&] {
                             ran_on = GetCurrentThreadId();
                             tray.stop();  // from its own thread, as the tray's Exit does
                             stopped = true;
                           },
                           {}, true});
  tray.run("Mirvane", MIRVANE_SOURCE_DIR "/data/off.ico", "Stopped", std::move(menu));
  tray.set_image(MIRVANE_SOURCE_DIR "/data/on.ico");
  tray.set_title("Running");
  HWND window = find_own_window(L"MirvaneTrayWindow");
  ASSERT_NE(window, nullptr);
  // What the notification area sends for a left click on the icon: the raw click, then (for
  // an icon of version 4) the selection; one of them runs the entry, whichever version the
  // shell took.
  PostMessageW(window, WM_APP + 1, 1, MAKELPARAM(WM_LBUTTONUP, 1));
  PostMessageW(window, WM_APP + 1, 1, MAKELPARAM(NIN_SELECT, 1));
  EXPECT_TRUE(pump_until([&] { return stopped.load(); }));
  EXPECT_NE(ran_on.load(), 0u);
  EXPECT_NE(ran_on.load(), GetCurrentThreadId());
  EXPECT_TRUE(pump_until([&] { return find_own_window(L"MirvaneTrayWindow") == nullptr; }));
  tray.stop();  // again, from another thread: nothing left to stop
}

}  // namespace
}  // namespace mirvane::win32
