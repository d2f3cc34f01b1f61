#pragma once

#include "platform/gtk/gtk_dialog_windows.h"
#include "platform/gtk/gtk_main_window.h"
#include "platform/gtk/gtk_message_boxes.h"
#include "platform/gtk/sni_tray_icon.h"

namespace mirvane::gtk {

// The program's windows on Linux, wired to one another: the dialogs, message boxes and the
// browser open over the main window. Construct on the UI thread after init_toolkit; once the
// logic exists, hand it to dialogs.set_actions.
struct GtkViews {
  GtkMainWindow main_window;
  GtkDialogWindows dialogs{[this] { return main_window.widget(); }};
  SniTrayIcon tray_icon;
  GtkMessageBoxes message_boxes{[this] { return main_window.widget(); }};
  GtkWebBrowser web_browser{[this] { return main_window.widget(); }};
};

}  // namespace mirvane::gtk
