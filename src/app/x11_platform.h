#pragma once
// The platform services of the program mirvane on Linux: the X11 desktop, keyboard and
// clipboard, and the GTK windows and tray.
#include "app/platform_services.h"
#include "base/system_clock.h"
#include "platform/gtk/gtk_views.h"
#include "platform/x11/pango_text_renderer.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_mouse_listener.h"
#include "platform/x11/x11_processes.h"
#include "platform/x11/xdg_autostart.h"
#include "platform/x11/xtest_injector.h"

namespace mirvane::x11 {

// Nothing here touches the X server yet: each service connects at its first use, after logging
// is set up and the single-instance check. The views are made apart, on the UI thread once the
// toolkit is up (gtk::init_toolkit).
struct X11Platform {
  SystemClock clock;
  XTestInjector injector{clock};
  X11KeyboardHook keyboard_hook{clock, injector};
  X11MouseListener mouse_listener;
  X11Clipboard clipboard;
  X11Desktop desktop;
  PangoTextRenderer text_renderer;
  PosixProcesses processes;
  XdgAutostart autostart = process_autostart();

  PlatformServices services(gtk::GtkViews& views) {
    return {keyboard_hook, keyboard_hook,       mouse_listener,    clipboard,         clipboard,
            desktop,       text_renderer,       processes,         views.message_boxes, views.web_browser,
            clock,         views.main_window,   views.tray_icon,   views.dialogs,     &autostart};
  }
};

}  // namespace mirvane::x11
