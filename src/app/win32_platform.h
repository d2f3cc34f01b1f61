#pragma once
// The Win32 implementations of every platform service, for the programs that run the real
// application on Windows (Mirvane.exe, mirvane-screenshots.exe).
#include "app/platform_services.h"
#include "base/system_clock.h"
#include "platform/win32/deferred_keyboard_hook.h"
#include "platform/win32/dialog_windows.h"
#include "platform/win32/gdi_text_renderer.h"
#include "platform/win32/main_window.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_mouse_listener.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_shell.h"

namespace mirvane::win32 {

// Nothing here touches the system yet: the hook is installed and the window created only when
// the Application first uses them, after logging is set up and the single-instance check.
struct Win32Platform {
  SystemClock clock;
  DeferredKeyboardHook keyboard_hook;
  Win32MouseListener mouse_listener;
  Win32ClipboardText clipboard{clock};
  Win32PictureClipboard picture_clipboard{clock};
  Win32Desktop desktop;
  GdiTextRenderer text_renderer;
  Win32Processes processes;
  Win32MessageBoxes message_boxes;
  Win32WebBrowser web_browser;
  Win32MainWindow main_window;
  Win32TrayIcon tray_icon;
  Win32DialogWindows dialogs{&main_window};

  PlatformServices services() {
    return {keyboard_hook, keyboard_hook, mouse_listener, clipboard,     picture_clipboard,
            desktop,       text_renderer, processes,      message_boxes, web_browser,
            clock,         main_window,   tray_icon,      dialogs,       nullptr};
  }
};

}  // namespace mirvane::win32
