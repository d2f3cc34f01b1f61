#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/ui_views.h"

typedef struct _GtkWidget GtkWidget;

namespace mirvane::gtk {

// Chooses the X11 backend (the window's placement, which a restart keeps, cannot work on
// Wayland, where XWayland serves) and opens the display. False when there is none.
bool init_toolkit(int& argc, char**& argv);

// The main window with GTK 3: the menu bar with the File and Options menus (check entries as
// check menu items), the Start/Stop button showing the on/off image (named "Start/Stop" for
// accessibility tools) and the status label below it. Kept above other windows while topmost,
// not resizable.
//
// Threads: the window belongs to the thread that constructs it (the UI thread, which runs the
// GTK main loop in run_event_loop). The methods the view interface marks "any thread" are
// carried out on the UI thread: at once when called there, else queued to the default main
// context (placement waits, bounded, for the answer). Every other method is called on the UI
// thread.
class GtkMainWindow final : public MainWindowView {
 public:
  GtkMainWindow();
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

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

  // The GTK main loop; returns when quit() has been called or the window destroyed.
  void run_event_loop();

  // The GtkWindow, or nullptr before set_attributes or after destroy: the dialogs' parent.
  GtkWidget* widget() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::gtk
