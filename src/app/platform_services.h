#pragma once

#include "platform/clipboard.h"
#include "base/clock.h"
#include "platform/desktop.h"
#include "platform/key_input.h"
#include "platform/key_output.h"
#include "platform/mouse_listener.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/text_renderer.h"
#include "platform/ui_views.h"

namespace mirvane {

// Every platform service the program uses, handed to the program entry and the Application by
// reference; they outlive both.
struct PlatformServices {
  KeyInput& key_input;
  KeyOutput& key_output;
  MouseListener& mouse_listener;
  ClipboardText& clipboard;
  PictureClipboard& picture_clipboard;
  Desktop& desktop;
  TextRenderer& text_renderer;
  Processes& processes;
  MessageBoxes& message_boxes;
  WebBrowser& web_browser;
  Clock& clock;
  MainWindowView& main_window;
  TrayIcon& tray_icon;
  DialogViews& dialogs;
  // Null where the program offers no start at sign-in of its own.
  SignInStart* sign_in_start;
};

}  // namespace mirvane
