#include "platform/win32/tray_icon.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <mutex>
#include <string>

#include "base/logging.h"
#include "platform/win32/dpi.h"
#include "platform/win32/object_window_proc.h"
#include "platform/win32/process_entry.h"
#include "platform/win32/win32_image.h"
#include "platform/win32/win32_text.h"
#include "platform/win32_rules/tray_icon_events.h"
#include "platform/win32_rules/tray_icon_presence.h"

namespace mirvane::win32 {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // the icon's mouse messages
constexpr UINT kApply = WM_APP + 2;        // image or title changed
constexpr UINT kStop = WM_APP + 3;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMs = 3000;
constexpr UINT kFirstMenuId = 100;
constexpr wchar_t kClassName[] = L"MirvaneTrayWindow";

static_assert(win32_rules::kNifMessage == NIF_MESSAGE && win32_rules::kNifIcon == NIF_ICON &&
              win32_rules::kNifTip == NIF_TIP && win32_rules::kNifShowTip == NIF_SHOWTIP);
static_assert(win32_rules::kNinSelect == NIN_SELECT && win32_rules::kNinKeySelect == NIN_KEYSELECT &&
              win32_rules::kWmContextMenu == WM_CONTEXTMENU);

}  // namespace

struct Win32TrayIcon::Impl {
  std::mutex lock;  // guards every field below but `window`, `icon` and `presence` (tray thread only)
  std::wstring name;
  std::filesystem::path image;
  std::wstring title;
  Menu menu;
  HANDLE thread = nullptr;
  DWORD thread_id = 0;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND posted_to = nullptr;  // the tray's window, for posting from other threads

  HWND window = nullptr;
  HICON icon = nullptr;
  win32_rules::TrayIconPresence presence;
  bool failure_logged = false;
  bool removed_at_end = false;  // the icon's removal is among the process-end actions
  bool version4 = false;        // the shell took NOTIFYICON_VERSION_4
  win32_rules::TrayIconEvents events;
  UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

  NOTIFYICONDATAW data(UINT flags) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = window;
    d.uID = kIconId;
    d.uFlags = flags;
    return d;
  }

  // Shows the stored image and title (adding the icon the first time).
  void apply() {
    std::filesystem::path file;
    std::wstring tip;
    {
      std::lock_guard guard(lock);
      file = image;
      tip = title;
    }
    // The notification area draws small icons at the DPI of the taskbar's monitor.
    HICON next = load_icon(file, system_metric_for_dpi(SM_CXSMICON, window_dpi(window)));
    if (!next) log_warning("Cannot read the tray icon image " + file.string());
    NOTIFYICONDATAW d = data(win32_rules::tray_icon_flags(next || icon));
    d.uCallbackMessage = kIconMessage;
    d.hIcon = next ? next : icon;
    lstrcpynW(d.szTip, tip.c_str(), ARRAYSIZE(d.szTip));
    const win32_rules::TrayIconPresence::Then then = presence.update([&](win32_rules::TrayShellCall call) {
      return Shell_NotifyIconW(call == win32_rules::TrayShellCall::add ? NIM_ADD : NIM_MODIFY, &d) != FALSE;
    });
    if (then.retry_later) {
      // The shell is busy (at sign-in, say): tried again on the timer, and when the taskbar is
      // (re)created. Said once per run of failures.
      if (!failure_logged) log_warning("Could not show the tray icon; trying again");
      failure_logged = true;
      SetTimer(window, kRetryTimer, kRetryMs, nullptr);
    } else if (presence.shown()) {
      failure_logged = false;
      KillTimer(window, kRetryTimer);
    }
    if (then.now_shown) {
      // Version 4: the menu key and Shift+F10 on the icon send WM_CONTEXTMENU, Enter and a
      // click NIN_KEYSELECT and NIN_SELECT, each with the icon's position.
      NOTIFYICONDATAW version = data(0);
      version.uVersion = NOTIFYICON_VERSION_4;
      version4 = Shell_NotifyIconW(NIM_SETVERSION, &version) != FALSE;
      if (!removed_at_end) {
        removed_at_end = true;
        // A restart ends the process at once, with no message to this thread.
        at_process_end([w = window] {
          NOTIFYICONDATAW gone{};
          gone.cbSize = sizeof gone;
          gone.hWnd = w;
          gone.uID = kIconId;
          Shell_NotifyIconW(NIM_DELETE, &gone);
        });
      }
    }
    if (next) {
      if (icon) DestroyIcon(icon);
      icon = next;
    }
  }

  void remove() {
    KillTimer(window, kRetryTimer);
    if (presence.shown()) {
      NOTIFYICONDATAW d = data(0);
      Shell_NotifyIconW(NIM_DELETE, &d);
      presence.taskbar_created();
    }
  }

  void run_action(const std::function<void()>& action) {
    try {
      if (action) action();
    } catch (const std::exception& e) {
      log_warning(std::string("Could not carry out a tray menu action: ") + e.what());
    } catch (...) {
      log_warning("Could not carry out a tray menu action");
    }
  }

  // `at`: where the menu opens; the cursor when null.
  void show_menu(const POINT* at_icon = nullptr) {
    Menu entries;
    {
      std::lock_guard guard(lock);
      entries = menu;
    }
    // Built anew at every opening, so every tick is asked again.
    HMENU popup = CreatePopupMenu();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const MenuEntry& e = entries[i];
      if (e.kind == MenuEntry::Kind::separator) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      const bool ticked = shows_tick(e, "tray menu");
      AppendMenuW(popup, MF_STRING | (ticked ? MF_CHECKED : MF_UNCHECKED), kFirstMenuId + i, to_wide(e.label).c_str());
      if (e.is_default) SetMenuDefaultItem(popup, kFirstMenuId + static_cast<UINT>(i), FALSE);
    }
    POINT at{};
    if (at_icon)
      at = *at_icon;
    else
      GetCursorPos(&at);
    // Without the front, the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                                         at.y, 0, window, nullptr));
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(popup);
    if (chosen >= kFirstMenuId && chosen - kFirstMenuId < entries.size())
      run_action(entries[chosen - kFirstMenuId].action);
  }

  void run_default() {
    Menu entries;
    {
      std::lock_guard guard(lock);
      entries = menu;
    }
    for (const MenuEntry& e : entries)
      if (e.is_default) return run_action(e.action);
  }

  void end() {
    remove();
    DestroyWindow(window);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kIconMessage) {
      // Version 4 gives the icon's position in wparam, where the keyboard user's menu belongs.
      const POINT anchor{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))};
      using win32_rules::TrayIconAction;
      switch (events.on_event(version4, LOWORD(lparam), static_cast<std::uint32_t>(GetMessageTime()))) {
        case TrayIconAction::menu: show_menu(version4 ? &anchor : nullptr); break;
        case TrayIconAction::default_entry: run_default(); break;
        case TrayIconAction::none: break;
      }
      return 0;
    }
    if (message == kApply) {
      apply();
      return 0;
    }
    if (message == WM_TIMER && wparam == kRetryTimer) {
      KillTimer(window, kRetryTimer);
      apply();
      return 0;
    }
    if (message == kStop) {
      end();
      return 0;
    }
    if (message == taskbar_created && taskbar_created) {
      // The notification area was (re)created (the shell restarted, or it was not there yet
      // when the icon was first added): add the icon again.
      presence.taskbar_created();
      apply();
      return 0;
    }
    if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  static DWORD WINAPI thread_body(void* param) {
    auto* impl = static_cast<Impl*>(param);
    try {
      HINSTANCE instance = GetModuleHandleW(nullptr);
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = object_window_proc<Impl>;
      wc.hInstance = instance;
      wc.lpszClassName = kClassName;
      RegisterClassExW(&wc);
      std::wstring name;
      {
        std::lock_guard guard(impl->lock);
        name = impl->name;
      }
      // A hidden window: it never shows, and it can take the front while the menu is open.
      HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, impl);
      {
        std::lock_guard guard(impl->lock);
        impl->posted_to = window;
      }
      SetEvent(impl->ready);
      if (!window) {
        log_warning("Cannot create the tray icon's window");
        return 1;
      }
      // Run elevated, the program would not hear of a new taskbar otherwise (UIPI).
      if (impl->taskbar_created) ChangeWindowMessageFilterEx(window, impl->taskbar_created, MSGFLT_ALLOW, nullptr);
      impl->apply();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (impl->icon) DestroyIcon(impl->icon);
      impl->icon = nullptr;
    } catch (...) {
      SetEvent(impl->ready);
      log_warning("The tray icon's thread failed");
    }
    return 0;
  }

  void post(UINT message) {
    HWND target;
    {
      std::lock_guard guard(lock);
      target = posted_to;
    }
    if (target) PostMessageW(target, message, 0, 0);
  }
};

Win32TrayIcon::Win32TrayIcon() : impl_(std::make_unique<Impl>()) {}

Win32TrayIcon::~Win32TrayIcon() {
  stop();
  if (impl_->thread) CloseHandle(impl_->thread);
  CloseHandle(impl_->ready);
}

void Win32TrayIcon::run(std::string name, std::filesystem::path image, std::string title, Menu menu) {
  {
    std::lock_guard guard(impl_->lock);
    if (impl_->thread) return;
    impl_->name = to_wide(name);
    impl_->image = std::move(image);
    impl_->title = to_wide(title);
    impl_->menu = std::move(menu);
  }
  HANDLE thread = CreateThread(nullptr, 0, Impl::thread_body, impl_.get(), 0, &impl_->thread_id);
  if (!thread) {
    log_warning("Cannot start the tray icon's thread");
    return;
  }
  {
    std::lock_guard guard(impl_->lock);
    impl_->thread = thread;
  }
  // The icon's window exists before run returns, so nothing posted to it is lost.
  WaitForSingleObject(impl_->ready, 5000);
}

void Win32TrayIcon::set_image(const std::filesystem::path& image) {
  {
    std::lock_guard guard(impl_->lock);
    impl_->image = image;
  }
  impl_->post(kApply);
}

void Win32TrayIcon::set_title(std::string_view title) {
  {
    std::lock_guard guard(impl_->lock);
    impl_->title = to_wide(title);
  }
  impl_->post(kApply);
}

// The menu is built anew at every opening from the entries' check functions.
void Win32TrayIcon::update_menu() {}

void Win32TrayIcon::stop() {
  HANDLE thread;
  {
    std::lock_guard guard(impl_->lock);
    thread = impl_->thread;
  }
  if (!thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return;
  if (GetCurrentThreadId() == impl_->thread_id) {
    impl_->end();
    return;
  }
  impl_->post(kStop);
  if (WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) log_warning("The tray icon's thread did not end");
}

}  // namespace mirvane::win32
