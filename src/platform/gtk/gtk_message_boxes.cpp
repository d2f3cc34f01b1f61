/*
 * Shows modal message boxes that block until they are answered, and opens checked web addresses
 * through GTK, reporting a failure as PlatformError.
 */
#include "platform/gtk/gtk_message_boxes.h"

#include <gtk/gtk.h>

#include <string>

#include "base/platform_error.h"
#include "platform/web_address.h"

namespace mirvane::gtk {
namespace {

void show(GtkWidget* parent, std::string_view title, std::string_view text, GtkMessageType type) {
  // The text goes in as an argument to "%s", so a percent sign in it is printed and not read as a
  // format.
  GtkWidget* box = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL, type,
                                          GTK_BUTTONS_OK, "%s", std::string(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), std::string(title).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Runs a nested main loop until the box is answered, so queued actions and timers still run
  // meanwhile.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace

void GtkMessageBoxes::show_info(std::string_view title, std::string_view text) {
  show(parent_ ? parent_() : nullptr, title, text, GTK_MESSAGE_INFO);
}

void GtkMessageBoxes::show_error(std::string_view title, std::string_view text) {
  show(parent_ ? parent_() : nullptr, title, text, GTK_MESSAGE_ERROR);
}

void GtkWebBrowser::open_url(std::string_view url) {
  if (!is_web_address(url)) throw PlatformError("Refused to open an address that is not http or https");
  GError* error = nullptr;
  GtkWidget* parent = parent_ ? parent_() : nullptr;
  if (!gtk_show_uri_on_window(parent ? GTK_WINDOW(parent) : nullptr, std::string(url).c_str(), GDK_CURRENT_TIME,
                              &error)) {
    // Copied before the error that owns the text is freed.
    const std::string message = error->message;
    g_error_free(error);
    throw PlatformError("Cannot open the address: " + message);
  }
}

}  // namespace mirvane::gtk
