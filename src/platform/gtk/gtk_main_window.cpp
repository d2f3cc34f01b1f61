/*
 * Creates and drives the GTK 3 main window. set_attributes makes the hidden window and hooks its
 * events, build fills and shows it, and run_event_loop then serves it until the loop is quit. The
 * widget pointers in Impl start null and become null again in the "destroy" handler, so later
 * calls test them first. Work from other threads goes through UiThread, whose queued actions hold
 * a plain Impl pointer and are dropped once Impl is gone. Check entries show what their bound
 * value says: update_checks sets them again after a click, when a menu opens and on refresh_menus.
 */
#include "platform/gtk/gtk_main_window.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_ui_thread.h"

namespace mirvane::gtk {

bool init_toolkit(int& argc, char**& argv) {
  // Must come before gtk_init_check, which opens the display with the backends allowed at that
  // moment.
  gdk_set_allowed_backends("x11");
  return gtk_init_check(&argc, &argv) != FALSE;
}

struct GtkMainWindow::Impl {
  // These four are not owned: GTK keeps the toplevel and each container keeps its children, so the
  // "destroy" handler only clears them.
  GtkWidget* window = nullptr;
  GtkWidget* button = nullptr;
  GtkWidget* image = nullptr;
  GtkWidget* label = nullptr;
  GObjectPtr<GdkPixbuf> image_on, image_off;
  std::function<void()> on_close;
  std::function<void()> start_stop;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  UiThread ui;
  // Follows window-state-event, since the position GTK reports does not tell a minimized window
  // from a shown one.
  bool minimized = false;

  struct MenuItem {
    GtkWidget* widget;
    MenuEntry entry;
  };
  std::vector<MenuItem> menu_items;
  bool updating = false;  // the view itself sets the ticks: their signals are not the user's

  // The placement as the UI thread last saw it, for callers the UI thread does not answer.
  std::mutex placement_lock;  // guards `last_placement`
  Placement last_placement;

  ~Impl() { g_main_loop_unref(loop); }

  Placement query_placement() {
    Placement where;
    if (window) {
      // While minimized, GTK keeps the position the window comes back to.
      gtk_window_get_position(GTK_WINDOW(window), &where.x, &where.y);
      where.minimized = minimized;
    }
    std::lock_guard guard(placement_lock);
    // Without a window the default Placement is both returned and remembered, so a query after the
    // window is destroyed replaces the last real one.
    last_placement = where;
    return where;
  }

  void update_checks() {
    // Changing a tick makes GTK emit "activate", which on_activate would otherwise take for a
    // click and run the entry's action.
    updating = true;
    for (const MenuItem& item : menu_items) {
      if (item.entry.kind != MenuEntry::Kind::check) continue;
      const bool ticked = shows_tick(item.entry, "menu");
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), ticked);
    }
    updating = false;
  }

  static void on_activate(GtkMenuItem* widget, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->updating) return;
    std::function<void()> action;
    for (const MenuItem& item : self->menu_items)
      if (item.widget == GTK_WIDGET(widget)) action = item.entry.action;  // copied: it may rebuild the menus
    run_guarded(action);
    // GTK flipped the tick itself; the bound value decides what it shows.
    self->update_checks();
  }

  // Appends to menu_items a record for each item that is not a separator, with its own copy of the
  // entry. New check items start unticked until update_checks runs, which build calls once its
  // menus are made.
  GtkWidget* build_menu(const Menu& menu) {
    GtkWidget* popup = gtk_menu_new();
    for (const MenuEntry& entry : menu) {
      GtkWidget* item = nullptr;
      switch (entry.kind) {
        case MenuEntry::Kind::separator: item = gtk_separator_menu_item_new(); break;
        case MenuEntry::Kind::check: item = gtk_check_menu_item_new_with_label(entry.label.c_str()); break;
        case MenuEntry::Kind::command: item = gtk_menu_item_new_with_label(entry.label.c_str()); break;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
      if (entry.kind == MenuEntry::Kind::separator) continue;
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
      menu_items.push_back({item, entry});
    }
    // Every tick is asked again when a menu opens.
    g_signal_connect_swapped(popup, "show", G_CALLBACK(+[](Impl* self) { self->update_checks(); }), this);
    return popup;
  }

  // Null after a failure, which is logged; otherwise the caller owns the reference and has to
  // release it, as build does directly for the icon and through GObjectPtr for the button images.
  static GdkPixbuf* load(const std::filesystem::path& file) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
      log_warning("Cannot read " + file.string() + ": " + error->message);
      g_error_free(error);
    }
    return pixbuf;
  }
};

GtkMainWindow::GtkMainWindow() : impl_(std::make_unique<Impl>()) {}

GtkMainWindow::~GtkMainWindow() {
  // Done while Impl still exists, because the "destroy" handler writes to it.
  if (impl_->window) gtk_widget_destroy(impl_->window);
}

GtkWidget* GtkMainWindow::widget() const { return impl_->window; }

void GtkMainWindow::set_attributes(std::function<void()> on_close) {
  Impl& w = *impl_;
  if (!w.window) {
    // Untitled and hidden until build(): a window titled "Mirvane" is the finished main
    // window to whoever looks for it.
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Impl* self) -> gboolean {
                       if (self->on_close)
                         run_guarded(self->on_close);
                       else
                         gtk_widget_destroy(self->window);
                       // TRUE keeps GTK from destroying the window itself: with an on_close set,
                       // closing is left wholly to that callback.
                       return TRUE;
                     }),
                     &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, Impl* self) {
                       // Runs however the window comes to be destroyed. Clearing the pointers
                       // turns later calls into no-ops, and quitting the loop makes run_event_loop
                       // return.
                       self->window = self->button = self->image = self->label = nullptr;
                       self->menu_items.clear();
                       g_main_loop_quit(self->loop);
                     }),
                     &w);
    g_signal_connect(w.window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, Impl* self) -> gboolean {
                       self->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                       self->query_placement();
                       return FALSE;
                     }),
                     &w);
    g_signal_connect(w.window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Impl* self) -> gboolean {
                       self->query_placement();
                       return FALSE;
                     }),
                     &w);
  }
  // Outside the test above, so a later call on the same window replaces the callback without
  // connecting the signals twice.
  w.on_close = std::move(on_close);
  set_topmost(true);
}

void GtkMainWindow::build(MainWindowContents contents) {
  if (!impl_->window) set_attributes({});
  Impl& w = *impl_;
  gtk_window_set_title(GTK_WINDOW(w.window), contents.title.c_str());
  if (GdkPixbuf* icon = Impl::load(contents.icon)) {
    gtk_window_set_icon(GTK_WINDOW(w.window), icon);
    g_object_unref(icon);
  }
  w.image_on.reset(Impl::load(contents.image_on));
  w.image_off.reset(Impl::load(contents.image_off));
  w.start_stop = std::move(contents.start_stop);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // GtkWindow takes a single child, so the bar, the button and the label share this box.
  gtk_container_add(GTK_CONTAINER(w.window), box);

  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& [name, menu] : contents.menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(name.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), w.build_menu(menu));
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  w.update_checks();

  // The image alone shows; "Start/Stop" stays the button's name for accessibility tools, and
  // its text when the images cannot be read.
  if (w.image_off) {
    w.button = gtk_button_new();
    w.image = gtk_image_new_from_pixbuf(w.image_off.get());
    gtk_button_set_image(GTK_BUTTON(w.button), w.image);
    gtk_button_set_always_show_image(GTK_BUTTON(w.button), TRUE);
    atk_object_set_name(gtk_widget_get_accessible(w.button), "Start/Stop");
  } else {
    log_warning("The Start/Stop button shows its text");
    w.button = gtk_button_new_with_label("Start/Stop");
  }
  g_signal_connect_swapped(w.button, "clicked", G_CALLBACK(+[](Impl* self) { run_guarded(self->start_stop); }), &w);
  gtk_widget_set_margin_start(w.button, 10);
  gtk_widget_set_margin_end(w.button, 10);
  gtk_widget_set_margin_top(w.button, 10);
  gtk_box_pack_start(GTK_BOX(box), w.button, FALSE, FALSE, 0);

  w.label = gtk_label_new(contents.status_text.c_str());
  gtk_label_set_justify(GTK_LABEL(w.label), GTK_JUSTIFY_CENTER);
  gtk_widget_set_margin_top(w.label, 6);
  gtk_widget_set_margin_bottom(w.label, 10);
  gtk_box_pack_start(GTK_BOX(box), w.label, FALSE, FALSE, 0);

  gtk_widget_show_all(w.window);
}

void GtkMainWindow::set_button_image(bool on) {
  run_on_ui_thread([w = impl_.get(), on] {
    GdkPixbuf* pixbuf = on ? w->image_on.get() : w->image_off.get();
    // Nothing changes when the wanted image could not be read: with only the off image loaded,
    // set_button_image(true) leaves that one showing.
    if (w->image && pixbuf) gtk_image_set_from_pixbuf(GTK_IMAGE(w->image), pixbuf);
  });
}

void GtkMainWindow::set_status_text(std::string_view text) {
  run_on_ui_thread([w = impl_.get(), text = std::string(text)] {
    if (w->label) gtk_label_set_text(GTK_LABEL(w->label), text.c_str());
  });
}

MainWindowView::Placement GtkMainWindow::placement() {
  if (impl_->ui.is_current()) return impl_->query_placement();
  struct Answer {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    Placement where;
  };
  // Shared with the queued action, which may still run and write its answer after this call has
  // given up at two seconds.
  auto answer = std::make_shared<Answer>();
  run_on_ui_thread([w = impl_.get(), answer] {
    const Placement where = w->query_placement();
    std::lock_guard guard(answer->lock);
    answer->where = where;
    answer->answered = true;
    answer->done.notify_all();
  });
  {
    // Should the UI thread be busy for long, the last placement it saw answers instead.
    std::unique_lock wait(answer->lock);
    // The predicate covers an answer that arrived before the wait began, and a wakeup without an
    // answer goes back to waiting for the time that is left.
    if (answer->done.wait_for(wait, std::chrono::seconds(2), [&] { return answer->answered; })) return answer->where;
  }
  std::lock_guard guard(impl_->placement_lock);
  return impl_->last_placement;
}

void GtkMainWindow::set_topmost(bool topmost) {
  if (impl_->window) gtk_window_set_keep_above(GTK_WINDOW(impl_->window), topmost);
}

void GtkMainWindow::minimize() {
  if (impl_->window) gtk_window_iconify(GTK_WINDOW(impl_->window));
}

void GtkMainWindow::restore() {
  if (!impl_->window) return;
  // Deiconifying alone would leave a window that merely lies behind others where it is; presenting
  // it afterwards raises it and asks for the focus.
  gtk_window_deiconify(GTK_WINDOW(impl_->window));
  gtk_window_present(GTK_WINDOW(impl_->window));
}

void GtkMainWindow::move(int x, int y) {
  if (impl_->window) gtk_window_move(GTK_WINDOW(impl_->window), x, y);
}

void GtkMainWindow::refresh_menus() {
  run_on_ui_thread([w = impl_.get()] { w->update_checks(); });
}

void GtkMainWindow::run_on_ui_thread(std::function<void()> action) { impl_->ui.run(std::move(action)); }

void GtkMainWindow::quit() {
  run_on_ui_thread([loop = impl_->loop] { g_main_loop_quit(loop); });
}

void GtkMainWindow::destroy() {
  run_on_ui_thread([w = impl_.get()] {
    if (w->window) gtk_widget_destroy(w->window);
  });
}

void GtkMainWindow::run_event_loop() {
  // A window destroyed before this point has already quit the loop, but g_main_loop_run would
  // start it afresh with nothing left to end it; hence the test.
  if (impl_->window) g_main_loop_run(impl_->loop);
}

}  // namespace mirvane::gtk
