// mirvane-screenshots OUT_DIR SUFFIX: runs the application as Mirvane.exe does, then from a
// second thread opens the main window's dialogs one by one and copies each window's
// client area to OUT_DIR/<view>-<SUFFIX>.png. Run it on a copy of the data directory: the
// dialogs' close routines save their files.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "app/program.h"
#include "app/win32_platform.h"
#include "platform/win32/process_entry.h"
#include "clipboard/picture_encoding.h"
#include "platform/win32/win32_image.h"

namespace {

using namespace mirvane;

// Takes pictures of the application's windows while it runs. The callback in main runs the event
// loop while a Driver on a second thread walks through the dialogs. The driver changes the
// interface through on_ui, which runs an action on the UI thread and waits for it; shoot then
// finds a window by title, repaints it and has its pixels copied into a PNG. The order of the walk
// matters, since steps build on dialogs that earlier ones left open. At its end the driver ends
// the process, with 1 if a picture failed.
bool print_window(HWND window, const std::filesystem::path& file) {
  RECT rect{};
  if (!window || !GetClientRect(window, &rect)) return false;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = win32::create_dib_section(width, height, &bits);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Wine's PrintWindow draws no children, and without a window manager it draws no frame
  // either: the client area is copied from the window's own DC, which holds what is shown.
  HDC window_dc = GetDC(window);
  const bool printed = BitBlt(dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY) != FALSE;
  ReleaseDC(window, window_dc);
  // GDI may batch its calls, so the copy has to be flushed before the bitmap's memory is read
  // directly.
  GdiFlush();
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const auto* px = static_cast<const unsigned char*>(bits);
  // The bitmap holds blue, green, red and an unused byte for each pixel, while the image wants red
  // first. Bytes 10, 20, 30, 0 become 30, 20, 10, 255; the last is set by hand because the copy
  // gives no usable alpha.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = px[i + 2];
    image.rgba[i + 1] = px[i + 1];
    image.rgba[i + 2] = px[i];
    image.rgba[i + 3] = 255;
  }
  // A bitmap still selected into a DC cannot be deleted, so the old object goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (!printed) return false;
  const std::vector<std::uint8_t> png = encode_png(image, 96);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::printf("%s %dx%d\n", file.string().c_str(), width, height);
  return static_cast<bool>(out);
}

// Gives the first visible top-level window of this process whose title matches exactly, or null.
// The process check keeps out another program's window of the same title. A callback for
// EnumWindows cannot capture, so the search travels through its LPARAM; returning FALSE stops the
// enumeration at the first match.
HWND top_window_titled(const wchar_t* title) {
  struct Search {
    const wchar_t* title;
    HWND found;
  } search{title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        if (process != GetCurrentProcessId() || !IsWindowVisible(window) || lstrcmpW(text, s->title) != 0) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class Driver {
 public:
  Driver(win32::Win32Platform& platform, Application& app, std::filesystem::path folder, std::string suffix)
      : platform_(platform), app_(app), folder_(std::move(folder)), suffix_(std::move(suffix)) {}

  void run() {
    // A fixed wait for the main window to appear; nothing here signals that it is ready.
    Sleep(1500);
    shoot(L"Mirvane", "main-window");
    on_ui([this] { app_.ui.more_options.open(); });
    for (int tab = 0; tab < 4; ++tab) {
      static const char* const kTabs[] = {"language", "behavior", "startup", "zezavirid"};
      on_ui([this, tab] { select_tab(tab); });
      shoot(L"More options", std::string("more-options-") + kTabs[tab]);
    }
    on_ui([this] { app_.ui.apps_list.open(); });
    shoot(L"Apps List", "apps-list");
    on_ui([this] { app_.ui.apps_list.open_insert_dialog(); });
    shoot(L"Insert dialog", "insert");
    // The dialogs are closed in the reverse of the order they were opened, the insert dialog first
    // and More options last.
    on_ui([this] {
      app_.ui.apps_list.cancel_insert();
      app_.ui.apps_list.close();
      app_.ui.more_options.close();
      app_.settings.auto_line_break = true;
      app_.ui.auto_line_break.open_if_on();
    });
    shoot(L"Auto line break in Copy/Paste", "auto-line-break");
    on_ui([this] {
      app_.ui.auto_line_break.close();
      app_.ui.about.open();
    });
    shoot(L"About", "about");
    // Flushed by hand so that the printed lines are out before the process is ended.
    std::fflush(stdout);
    win32::end_process(failures_ ? 1 : 0);
  }

 private:
  // Blocks the driver's thread until the action has run, which is what lets the lambda refer to
  // locals of this call. It must not be called from the UI thread, which would then wait for work
  // that only it can do. An action that throws would leave the promise unset.
  void on_ui(std::function<void()> action) {
    std::promise<void> done;
    platform_.main_window.run_on_ui_thread([&] {
      action();
      done.set_value();
    });
    done.get_future().wait();
    Sleep(700);  // painted
  }

  // TCM_SETCURSEL moves the selection without notifying the parent, so the dialog would keep
  // showing the old page. The TCN_SELCHANGE that a user's click causes is therefore sent by hand.
  void select_tab(int tab) {
    const HWND dialog = platform_.dialogs.window(DialogKind::more_options);
    const HWND tabs = FindWindowExW(dialog, nullptr, WC_TABCONTROLW, nullptr);
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR changed{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, changed.idFrom, reinterpret_cast<LPARAM>(&changed));
  }

  void shoot(const wchar_t* title, const std::string& view) {
    const HWND window = top_window_titled(title);
    // Painted whole on its own thread before it is copied.
    on_ui([window] {
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    // A window that was not found arrives here as null and fails like any other picture. The
    // failure is counted and the walk goes on, so one missing dialog does not cost the rest.
    if (!print_window(window, folder_ / (view + "-" + suffix_ + ".png"))) {
      std::printf("no picture of %s\n", view.c_str());
      ++failures_;
    }
  }

  win32::Win32Platform& platform_;
  Application& app_;
  std::filesystem::path folder_;
  std::string suffix_;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mirvane-screenshots OUT_DIR SUFFIX\n");
    return 2;
  }
  win32::Win32Platform platform;
  const PlatformServices services = platform.services();
  ProgramOptions options;
  options.data_dir = win32::executable_directory();
  return run_program(services, options, [&](Application& app) {
    platform.dialogs.set_actions(app.ui);
    Driver driver(platform, app, argv[1], argv[2]);
    std::thread thread([&driver] { driver.run(); });
    // Not joined, since the driver finishes by ending the process itself.
    thread.detach();
    platform.main_window.run_event_loop();
    // The detached thread uses the driver in this stack frame, so the process ends here instead of
    // the callback returning under it.
    win32::end_process(0);
  });
}
