// Mirvane.exe: the program on the Win32 platform.
#include "app/program.h"
#include "base/system_clock.h"
#include "platform/win32/deferred_keyboard_hook.h"
#include "platform/win32/dialog_windows.h"
#include "platform/win32/gdi_text_renderer.h"
#include "platform/win32/main_window.h"
#include "platform/win32/process_entry.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_macro_sender.h"
#include "platform/win32/win32_mouse_listener.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_shell.h"

namespace {

// The user's close of each dialog runs the dialog's own closing operation.
void close_dialog(mirvane::Application& app, mirvane::DialogKind kind) {
  using mirvane::DialogKind;
  switch (kind) {
    case DialogKind::more_options: app.ui.more_options_exit(); break;
    case DialogKind::apps_list: app.ui.apps_list_window_exit(); break;
    case DialogKind::insert: app.ui.new_item_cancel(); break;
    case DialogKind::auto_line_break: app.ui.auto_line_break_exit(); break;
    case DialogKind::about: app.ui.about_window_exit(); break;
  }
}

}  // namespace

int main() {
  using namespace mirvane::win32;
  mirvane::SystemClock clock;
  // Nothing here touches the system yet: the hook is installed and the window created only when
  // the Application first uses them, after logging is set up and the single-instance check.
  DeferredKeyboardHook keyboard_hook;
  Win32MacroSender macro_sender;
  Win32MouseListener mouse_listener;
  Win32ClipboardText clipboard(clock);
  Win32PictureClipboard picture_clipboard(clock);
  Win32Desktop desktop;
  GdiTextRenderer text_renderer;
  Win32Processes processes;
  Win32MessageBoxes message_boxes;
  Win32WebBrowser web_browser;
  Win32MainWindow main_window;
  Win32TrayIcon tray_icon;
  Win32DialogWindows dialogs;
  const mirvane::PlatformServices services{keyboard_hook, macro_sender,  mouse_listener, clipboard,     picture_clipboard,
                                           desktop,       text_renderer, processes,      message_boxes, web_browser,
                                           clock,         main_window,   tray_icon,      dialogs};
  mirvane::ProgramOptions options;
  options.data_dir = mirvane::win32::executable_directory();

  return mirvane::run_program(services, options, [&](mirvane::Application& app) {
    dialogs.set_close_handler([&app](mirvane::DialogKind kind) { close_dialog(app, kind); });
    main_window.run_event_loop();
    // exit has left the event loop. The hook, listener, injection and watchdog threads use the
    // Application, and they do not keep the process alive: it ends here, before anything of
    // theirs is destroyed.
    mirvane::win32::end_process(0);
  });
}
