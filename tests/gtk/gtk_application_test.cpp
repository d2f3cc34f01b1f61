// The real program logic on the simulated desktop, with the GTK windows and the tray on the bus
// in place of the headless views: what the user sees and the files the program writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/application.h"
#include "gtk/bus_test_support.h"
#include "gtk/widget_test_support.h"
#include "platform/gtk/gtk_views.h"
#include "platform/x11/xdg_autostart.h"
#include "settings/test_files.h"
#include "sim_script.h"

namespace mirvane::gtk {
namespace {

using testing::find_labelled;
using testing::press_key;
using testing::wait_until;

// Binary mode keeps the line ends as written. A file that cannot be opened gives an empty string,
// so a missing file shows up as text not found.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With MIRVANE_SCREENSHOT_DIR set, the window as the screen shows it, frame included, goes
// to that folder as NAME.png.
void screenshot(GtkWidget* window, const char* name) {
  const char* folder = std::getenv("MIRVANE_SCREENSHOT_DIR");
  if (!folder) return;
  // Drawn anew, and the window manager's frame with it.
  bool drawn = false;
  // Connected "after", so the flag is set once the window's own drawing has run. Returning FALSE
  // lets the emission go on. The handler writes to a local variable and therefore has to be
  // disconnected before this function returns.
  const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, bool* drawn) {
                                                  *drawn = true;
                                                  return FALSE;
                                                }),
                                                &drawn);
  gtk_widget_queue_draw(window);
  EXPECT_TRUE(wait_until([&] { return drawn; })) << name;
  g_signal_handler_disconnect(window, handler);
  // Waits until the X server has handled the requests sent so far; the loop below then handles the
  // events already pending, without blocking.
  gdk_display_sync(gtk_widget_get_display(window));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // The window manager's frame is not part of the widget's own window, so the picture is cut out
  // of the root window at the frame's extents.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x, frame.y, frame.width, frame.height);
  // A fatal assertion in a helper leaves only the helper: the calling test goes on without the
  // picture.
  ASSERT_NE(shot, nullptr) << name;
  const std::string file = std::string(folder) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr)) << file;
  g_object_unref(shot);
}

// Runs the program against the simulated session but with the real GTK views. Each test gets its
// own copy of the data folder, so the files it makes the program write do not reach the next test.
class GtkApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gdk_display_get_default(), nullptr) << "no X display";
    std::filesystem::copy(std::filesystem::path(MIRVANE_DATA_DIR), data_, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(logs_);
    session_.desktop.processes().set_arguments({kSimProgramPath});
    const PlatformServices sim = session_.services();
    // Filled by position, so the order has to match the struct. Input, clipboard, desktop,
    // processes and clock stay simulated; message boxes, browser, window, tray, dialogs and
    // autostart are the real ones.
    const PlatformServices services{sim.key_input, sim.key_output, sim.mouse_listener, sim.clipboard,
                                    sim.picture_clipboard, sim.desktop, sim.text_renderer, sim.processes,
                                    views_.message_boxes, views_.web_browser, sim.clock, views_.main_window,
                                    views_.tray_icon, views_.dialogs, &autostart_};
    app_ = std::make_unique<Application>(services, data_, logs_);
    // The actions come from the application, so this has to follow its construction and precede
    // the first dialog.
    dialogs_.set_actions(app_->ui);
    ASSERT_NE(window_.widget(), nullptr);
    // Mapping finishes in the main loop, and the tests take pictures of this window at once.
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(window_.widget()); }));
  }

  // The simulated desktop stops first; then the application goes while the session and the views
  // it was given still exist.
  void TearDown() override {
    session_.desktop.stop();
    app_.reset();
  }

  // Waits for the focus as well as for the window, since the tests go on to send it keys. After a
  // timeout it returns whatever is there, perhaps null, which is why callers assert on the result.
  GtkWidget* dialog(DialogKind kind) {
    EXPECT_TRUE(wait_until([&] {
      GtkWidget* w = dialogs_.window(kind);
      return w && gtk_window_is_active(GTK_WINDOW(w));
    })) << dialog_name(kind);
    return dialogs_.window(kind);
  }

  // Emits the click directly, without pointer or focus. It serves check buttons too, as they are
  // GtkButtons.
  void click(GtkWidget* window, const char* label) {
    GtkWidget* button = find_labelled(window, label);
    ASSERT_NE(button, nullptr) << label;
    gtk_button_clicked(GTK_BUTTON(button));
  }

  // Read from disk at each call, so that a test sees exactly what has been saved up to that
  // moment.
  std::string config() { return read_text(data_ / "config" / "configuration.json"); }

  // Members are built in this order: the folder before the paths inside it, the views before the
  // references into them. app_ comes last because it uses all of them.
  mirvane::testing::TempDir dir_;
  std::filesystem::path data_ = dir_ / "data", logs_ = dir_ / "logs";
  SimSession session_;
  // The space in the program's path is deliberate: the startup test checks that the entry quotes
  // it.
  x11::XdgAutostart autostart_{dir_ / "config" / "autostart" / "mirvane.desktop", "/opt/Mirvane Tools/mirvane"};
  GtkViews views_;
  GtkMainWindow& window_ = views_.main_window;
  GtkDialogWindows& dialogs_ = views_.dialogs;
  SniTrayIcon& tray_ = views_.tray_icon;
  std::unique_ptr<Application> app_;
};

// Follows two files with different moments of saving. The apps list is written when its dialog
// closes, while the ticked option stays out of the configuration until More options itself closes.
TEST_F(GtkApplication, OptionsAndAppsListChangedInTheDialogsAreWrittenToTheFiles) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_.widget())), "Mirvane");
  screenshot(window_.widget(), "linux-main-window");
  GtkWidget* entry = find_labelled(window_.widget(), "More options");
  ASSERT_NE(entry, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(entry));
  GtkWidget* more = dialog(DialogKind::more_options);
  ASSERT_NE(more, nullptr);
  screenshot(more, "linux-more-options-language");

  // The starting value has to be 0, or finding 1 at the end would prove nothing.
  ASSERT_NE(config().find("\"start_minimized\": 0"), std::string::npos) << config();
  GtkNotebook* notebook = GTK_NOTEBOOK(testing::find_widget(more, [](GtkWidget* w) { return GTK_IS_NOTEBOOK(w); }));
  press_key(more, GDK_KEY_Tab, GDK_CONTROL_MASK);
  screenshot(more, "linux-more-options-behavior");
  press_key(more, GDK_KEY_Tab, GDK_CONTROL_MASK);
  // Pages count from 0: two steps from the first page, Language, lead to Startup at index 2.
  ASSERT_EQ(gtk_notebook_get_current_page(notebook), 2);
  screenshot(more, "linux-more-options-startup");
  click(more, "Start the app minimized");
  press_key(more, GDK_KEY_Tab, GDK_CONTROL_MASK);
  screenshot(more, "linux-more-options-zezavirid");

  // Apps List, then a new item typed into Insert and taken with Enter.
  gtk_notebook_set_current_page(notebook, 1);
  click(more, "Apps List");
  GtkWidget* list = dialog(DialogKind::apps_list);
  ASSERT_NE(list, nullptr);
  screenshot(list, "linux-apps-list");
  click(list, "New");
  GtkWidget* insert = dialog(DialogKind::insert);
  ASSERT_NE(insert, nullptr);
  for (const guint key : {GDK_KEY_k, GDK_KEY_r, GDK_KEY_i, GDK_KEY_t, GDK_KEY_a}) press_key(insert, key);
  screenshot(insert, "linux-insert");
  press_key(insert, GDK_KEY_Return);
  // Enter works through the default button, which clicks a moment later, so the closing is waited
  // for. The Escape checks further down need no wait.
  ASSERT_TRUE(wait_until([&] { return dialogs_.window(DialogKind::insert) == nullptr; }));
  GtkTreeView* rows = GTK_TREE_VIEW(testing::find_widget(list, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w); }));
  // The new item is expected at the end: with four rows after the insertion it is the one at index
  // 3.
  const int count = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(rows), nullptr);
  GtkTreeIter last;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(rows), &last, nullptr, count - 1));
  gchar* shown = nullptr;
  // The model hands out a copy of the string, freed below; -1 ends the list of columns.
  gtk_tree_model_get(gtk_tree_view_get_model(rows), &last, 0, &shown, -1);
  EXPECT_STREQ(shown, "krita");
  g_free(shown);

  // Each dialog saves as it closes.
  press_key(list, GDK_KEY_Escape);
  EXPECT_EQ(dialogs_.window(DialogKind::apps_list), nullptr);
  // The newline in front ties the match to the start of a line, so an item merely ending in
  // "krita" does not count.
  EXPECT_NE(read_text(data_ / "config" / "apps_list.txt").find("\nkrita"), std::string::npos);
  // More options is still open here, so its tick must not have reached the file yet.
  EXPECT_NE(config().find("\"start_minimized\": 0"), std::string::npos);
  press_key(more, GDK_KEY_Escape);
  EXPECT_EQ(dialogs_.window(DialogKind::more_options), nullptr);
  EXPECT_NE(config().find("\"start_minimized\": 1"), std::string::npos) << config();
}

// Opens a dialog from the tray over the bus, then two more from the window's menus, each closed
// with Escape before the next.
TEST_F(GtkApplication, TheTraysMenuOpensDialogsOnTheUiThreadAndAboutAndAutoLineBreakShowTheirValues) {
  GDBusConnection* bus = testing::own_session_connection();
  // "More options" is the tray menu's first entry (id 1), chosen on the tray's thread.
  GVariant* reply = g_dbus_connection_call_sync(bus, tray_.bus_name().c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                                "Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // Null stands for an error or for no answer within 5000 ms. The call blocks the UI thread, so a
  // reply also shows that the tray answers without the main loop running.
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // Nothing has run the UI thread's main loop since the click; the wait inside dialog() is what
  // lets the window open.
  GtkWidget* more = dialog(DialogKind::more_options);
  ASSERT_NE(more, nullptr);
  press_key(more, GDK_KEY_Escape);
  EXPECT_EQ(dialogs_.window(DialogKind::more_options), nullptr);
  g_object_unref(bus);

  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "About")));
  GtkWidget* about = dialog(DialogKind::about);
  ASSERT_NE(about, nullptr);
  screenshot(about, "linux-about");
  EXPECT_NE(testing::find_widget(about, [](GtkWidget* w) {
              return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).find("4.0") != std::string::npos;
            }),
            nullptr);
  press_key(about, GDK_KEY_Escape);

  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "Auto line break (Copy/Paste)")));
  GtkWidget* line_break = dialog(DialogKind::auto_line_break);
  ASSERT_NE(line_break, nullptr);
  screenshot(line_break, "linux-auto-line-break");
  GtkWidget* length = testing::find_widget(line_break, [](GtkWidget* w) { return GTK_IS_SPIN_BUTTON(w); });
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(length)), "50");
  press_key(line_break, GDK_KEY_Escape);
  EXPECT_EQ(dialogs_.window(DialogKind::auto_line_break), nullptr);
}

// Takes the entry through a full round: absent, written by the tick, read back by a newly opened
// page, removed by the untick.
TEST_F(GtkApplication, TheStartupPagesSignInCheckWritesAndRemovesTheAutostartEntry) {
  const std::filesystem::path entry = autostart_.entry();
  // Returns null if the dialog did not open, so that the caller's assertion reports it. Page 2 is
  // Startup.
  const auto open_startup_page = [&] {
    gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "More options")));
    GtkWidget* more = dialog(DialogKind::more_options);
    if (more) {
      gtk_notebook_set_current_page(
          GTK_NOTEBOOK(testing::find_widget(more, [](GtkWidget* w) { return GTK_IS_NOTEBOOK(w); })), 2);
    }
    return more;
  };
  GtkWidget* more = open_startup_page();
  ASSERT_NE(more, nullptr);
  GtkWidget* check = find_labelled(more, "Start Mirvane when I sign in");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  EXPECT_FALSE(std::filesystem::exists(entry));

  // Ticked: the entry is there at once, starting this program (its path quoted: it has a space).
  gtk_button_clicked(GTK_BUTTON(check));
  const std::string written = read_text(entry);
  // rfind with position 0 can match only at the very start, which makes this a test for the
  // prefix.
  EXPECT_EQ(written.rfind("[Desktop Entry]\n", 0), 0u) << written;
  // The newlines on both sides pin the whole line, so extra arguments after the path would fail
  // here.
  EXPECT_NE(written.find("\nExec=\"/opt/Mirvane Tools/mirvane\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nType=Application\n"), std::string::npos) << written;
  // Exactly one file in the folder: writing the entry left no second file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);
  press_key(more, GDK_KEY_Escape);

  // Opened again, the page reads the entry back; unticked, the entry goes.
  more = open_startup_page();
  ASSERT_NE(more, nullptr);
  // The earlier pointer belonged to the dialog that was closed, so the check is looked up again in
  // the new one.
  check = find_labelled(more, "Start Mirvane when I sign in");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  gtk_button_clicked(GTK_BUTTON(check));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  press_key(more, GDK_KEY_Escape);
}

}  // namespace
}  // namespace mirvane::gtk
