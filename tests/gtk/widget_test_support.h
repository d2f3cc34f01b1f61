#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace mirvane::gtk::testing {

// Every widget under `root` (itself included), depth first, menus of menu items included.
std::vector<GtkWidget*> descendants(GtkWidget* root);

// The first widget under `root` for which `match` holds, or nullptr.
GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);

// The menu item or button whose label is `label`, or nullptr.
GtkWidget* find_labelled(GtkWidget* root, const std::string& label);

// The open top-level window titled `title`, or nullptr.
GtkWidget* find_window(const std::string& title);

// A key pressed and released on the keyboard while `window` (a top level) has the focus: the
// event goes where GTK sends the user's keys (the focused widget, then the window's bindings).
void press_key(GtkWidget* window, guint keyval, GdkModifierType modifiers = static_cast<GdkModifierType>(0));

// The pixel at (x, y) as 0xRRGGBB.
long pixel(GdkPixbuf* image, int x, int y);

}  // namespace mirvane::gtk::testing
