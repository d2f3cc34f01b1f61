#pragma once
// The X11 implementations of every platform service, for the program mirvane on Linux. The
// user interface is not there yet: the windows are headless and message boxes go to standard
// error.
#include "app/platform_services.h"
#include "base/system_clock.h"
#include "platform/x11/headless_views.h"
#include "platform/x11/pango_text_renderer.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_mouse_listener.h"
#include "platform/x11/x11_processes.h"
#include "platform/x11/xtest_injector.h"

namespace mirvane::x11 {

// Nothing here touches the X server yet: each service connects at its first use, after logging
// is set up and the single-instance check.
struct X11Platform {
  SystemClock clock;
  XTestInjector injector{clock};
  X11KeyboardHook keyboard_hook{clock, injector};
  X11MouseListener mouse_listener;
  X11Clipboard clipboard;
  X11Desktop desktop;
  PangoTextRenderer text_renderer;
  PosixProcesses processes;
  StderrMessageBoxes message_boxes;
  XdgWebBrowser web_browser;
  HeadlessMainWindow main_window;
  HeadlessTrayIcon tray_icon;
  HeadlessDialogs dialogs;

  PlatformServices services() {
    return {keyboard_hook, keyboard_hook, mouse_listener, clipboard,     clipboard,
            desktop,       text_renderer, processes,      message_boxes, web_browser,
            clock,         main_window,   tray_icon,      dialogs};
  }
};

}  // namespace mirvane::x11
