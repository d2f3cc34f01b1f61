#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/ui_views.h"

namespace mirvane::win32 {

// The main window on the system's widgets: a standard push button "Start/Stop" showing the
// on/off image (its text stays, so accessibility and automation tools find it), a standard
// static label with the status text below it, and the File and Options menus.
//
// Threads: the window belongs to the thread that constructs it (the UI thread), which runs
// run_event_loop. The methods the view interface marks "any thread" are carried out on the UI
// thread: at once when called there, else queued and posted to the window (placement waits for
// the answer). Every other method is called on the UI thread.
class Win32MainWindow final : public MainWindowView {
 public:
  // The window is created by set_attributes (the first call of start-up), hidden until build()
  // has filled it, so a copy that is refused at start never creates one. Those two throw
  // PlatformError when the window cannot be created.
  Win32MainWindow();
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  void set_attributes(std::function<void()> on_close) override;
  void build(MainWindowContents contents) override;
  void set_button_image(bool on) override;
  void set_status_text(std::string_view text) override;
  Placement placement() override;
  void set_topmost(bool topmost) override;
  void minimize() override;
  void restore() override;
  void move(int x, int y) override;
  void refresh_menus() override;
  void run_on_ui_thread(std::function<void()> action) override;
  void quit() override;
  void destroy() override;

  // The window, or nullptr before set_attributes has created it.
  HWND window() const;

  // The UI event loop; returns when quit() has been called or the window destroyed.
  void run_event_loop();

  struct Impl;

 private:
  void create_window();
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::win32
