#include "gtk/widget_test_support.h"

namespace mirvane::gtk::testing {

std::vector<GtkWidget*> descendants(GtkWidget* root) {
  std::vector<GtkWidget*> out;
  if (!root) return out;
  out.push_back(root);
  if (GTK_IS_MENU_ITEM(root))
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root))) {
      const auto below = descendants(submenu);
      out.insert(out.end(), below.begin(), below.end());
    }
  if (GTK_IS_CONTAINER(root)) {
    // Internal children too (a notebook's tabs, a dialog's action area).
    std::vector<GtkWidget*> children;
    gtk_container_forall(
        GTK_CONTAINER(root), [](GtkWidget* child, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(child); },
        &children);
    for (GtkWidget* child : children) {
      const auto below = descendants(child);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  for (GtkWidget* w : descendants(root))
    if (match(w)) return w;
  return nullptr;
}

GtkWidget* find_labelled(GtkWidget* root, const std::string& label) {
  return find_widget(root, [&](GtkWidget* w) {
    const char* text = nullptr;
    if (GTK_IS_MENU_ITEM(w)) text = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
    else if (GTK_IS_BUTTON(w)) text = gtk_button_get_label(GTK_BUTTON(w));
    return text && label == text;
  });
}

GtkWidget* find_window(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it; it = it->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_WIDGET(it->data);
  }
  g_list_free(windows);
  return found;
}

void press_key(GtkWidget* window, guint keyval, GdkModifierType modifiers) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
  // The key may close the window: the release goes to what is left of it.
  GdkWindow* target = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = n ? static_cast<guint16>(keys[0].keycode) : 0;
    event->key.group = n ? static_cast<guint8>(keys[0].group) : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_object_unref(target);
  g_free(keys);
}

long pixel(GdkPixbuf* image, int x, int y) {
  if (!image) return -1;
  const guchar* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return (long{p[0]} << 16) | (p[1] << 8) | p[2];
}

}  // namespace mirvane::gtk::testing
