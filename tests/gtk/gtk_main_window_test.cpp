/*
 * Tests the main window and the message boxes on a real display, with counters and flags in place
 * of the program behind them. The fixture builds a window whose menus, button and close box act on
 * those members, and the tests compare them with what GTK and the window manager show. Several
 * tests call the window from a second thread: the call returns there, and its effect appears once
 * the test thread runs the main loop.
 */
#include "platform/gtk/gtk_main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "gtk/bus_test_support.h"
#include "gtk/widget_test_support.h"
#include "platform/gtk/gtk_message_boxes.h"

namespace mirvane::gtk {
namespace {

using testing::find_labelled;
using testing::find_widget;
using testing::pixel;
using testing::wait_until;

const std::filesystem::path kData = MIRVANE_DATA_DIR;

// The counters and bound values are atomic because the window is also called from other threads in
// these tests.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gdk_display_get_default(), nullptr) << "no X display";
    window_.set_attributes([this] { ++closes_; });
    MainWindowContents contents;
    contents.title = "Mirvane";
    contents.icon = kData / "mirvane-icon.ico";
    contents.image_on = kData / "on.jpg";
    contents.image_off = kData / "off.jpg";
    contents.start_stop = [this] { ++start_stops_; };
    contents.status_text = "Stopped";
    // Each entry gives its kind, label, action and, for a check, the value its tick shows. "Exit"
    // throws on purpose, for the test that a failing action leaves the window working.
    contents.menus = {
        {"File", {{MenuEntry::Kind::command, "More options", [this] { ++options_; }, {}},
                  {MenuEntry::Kind::separator, "", {}, {}},
                  {MenuEntry::Kind::command, "Exit", [] { throw std::runtime_error("fails"); }, {}}}},
        {"Options",
         {{MenuEntry::Kind::check, "Always on top", [this] { on_top_ = !on_top_; }, [this] { return on_top_.load(); }},
          // Its action leaves the bound value alone: the tick must not follow the click.
          {MenuEntry::Kind::check, "Fix numbers", [] {}, [this] { return fix_numbers_.load(); }}}},
    };
    window_.build(std::move(contents));
    shell_ = GTK_WINDOW(window_.widget());
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(window_.widget()); }));
  }

  GdkWindowState state() { return gdk_window_get_state(gtk_widget_get_window(window_.widget())); }

  // What the window manager says it does: GDK keeps its "above" flag when the list empties.
  bool kept_above() {
    // Reads the state list from the window's X property. A missing property counts as not above.
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    bool above = false;
    if (gdk_property_get(gtk_widget_get_window(window_.widget()), gdk_atom_intern_static_string("_NET_WM_STATE"),
                         gdk_atom_intern_static_string("ATOM"), 0, 64, FALSE, &type, &format, &length, &data)) {
      const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
      // GDK gives the length of an atom list in bytes: with 8-byte atoms, a length of 16 means two
      // entries.
      for (gint i = 0; i < length / static_cast<gint>(sizeof(GdkAtom)); ++i)
        above |= atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
      g_free(data);
    }
    return above;
  }

  bool ticked(const char* label) {
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(find_labelled(window_.widget(), label)));
  }

  GtkMainWindow window_;
  GtkWindow* shell_ = nullptr;
  std::atomic<int> closes_{0}, start_stops_{0}, options_{0};
  std::atomic<bool> on_top_{true}, fix_numbers_{false};
};

// Compares the window with the contents it was built from, then changes its topmost state, image
// and text and checks each change.
TEST_F(MainWindow, ShowsTitleMenusButtonAndLabelAndStaysAboveWhileTopmost) {
  EXPECT_STREQ(gtk_window_get_title(shell_), "Mirvane");
  EXPECT_FALSE(gtk_window_get_resizable(shell_));
  EXPECT_NE(gtk_window_get_icon(shell_), nullptr);

  // The window manager keeps it above, and lets it go when topmost is turned off.
  EXPECT_TRUE(wait_until([&] { return kept_above(); }));
  window_.set_topmost(false);
  EXPECT_TRUE(wait_until([&] { return !kept_above(); }));
  window_.set_topmost(true);
  EXPECT_TRUE(wait_until([&] { return kept_above(); }));

  GtkWidget* bar = find_widget(window_.widget(), [](GtkWidget* w) { return GTK_IS_MENU_BAR(w); });
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> labels;
  // The walk meets a menu's title before its entries, which gives the order expected below.
  // Separators are left out and checks are marked with "[x]".
  for (GtkWidget* w : testing::descendants(bar))
    if (GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w))
      labels.push_back(std::string(GTK_IS_CHECK_MENU_ITEM(w) ? "[x] " : "") + gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "More options", "Exit", "Options", "[x] Always on top",
                                              "[x] Fix numbers"}));
  EXPECT_TRUE(ticked("Always on top"));
  EXPECT_FALSE(ticked("Fix numbers"));

  // The button shows the off image and is named for accessibility tools.
  GtkWidget* button = find_widget(window_.widget(), [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), "Start/Stop");
  GtkWidget* image = gtk_button_get_image(GTK_BUTTON(button));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(image));
  GdkPixbuf* on = gdk_pixbuf_new_from_file((kData / "on.jpg").c_str(), nullptr);
  GdkPixbuf* off = gdk_pixbuf_new_from_file((kData / "off.jpg").c_str(), nullptr);
  // The pictures are told apart by the pixel at their centre.
  const int cx = gdk_pixbuf_get_width(off) / 2, cy = gdk_pixbuf_get_height(off) / 2;
  // If both had the same colour there, the image checks below would pass whatever was shown.
  ASSERT_NE(pixel(on, cx, cy), pixel(off, cx, cy));
  // Asks the widget for its picture at each call, since changing the image may replace the pixbuf.
  const auto shown = [&] { return pixel(gtk_image_get_pixbuf(GTK_IMAGE(image)), cx, cy); };
  EXPECT_EQ(shown(), pixel(off, cx, cy));

  // From another thread (the watchdog's): applied on the UI thread.
  GtkWidget* label = find_widget(window_.widget(), [](GtkWidget* w) { return GTK_IS_LABEL(w) && !GTK_IS_ACCEL_LABEL(w); });
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Stopped");
  std::thread([&] {
    window_.set_button_image(true);
    window_.set_status_text("Running");
  }).join();
  // The other thread has finished, but this one has not run its main loop since, so the old text
  // must still be there.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Stopped");
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(GTK_LABEL(label))) == "Running"; }));
  // Needs no wait of its own: the image was set before the text, and the text has already changed.
  EXPECT_EQ(shown(), pixel(on, cx, cy));

  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(start_stops_, 1);
  g_object_unref(on);
  g_object_unref(off);
}

// The tick has to show the bound value, not the click. "Always on top" changes its value and its
// tick follows; "Fix numbers" leaves its value alone.
TEST_F(MainWindow, MenuEntriesRunTheirActionsAndTicksFollowTheBoundValue) {
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "Always on top")));
  EXPECT_FALSE(on_top_);
  EXPECT_FALSE(ticked("Always on top"));
  // GTK flips a check item by itself when it is activated, so the window has to set this one back
  // to false.
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "Fix numbers")));
  EXPECT_FALSE(ticked("Fix numbers"));

  // The value changed elsewhere (the tray): the ticks follow on refresh, from any thread.
  fix_numbers_ = true;
  std::thread([&] { window_.refresh_menus(); }).join();
  EXPECT_TRUE(wait_until([&] { return ticked("Fix numbers"); }));

  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "More options")));
  EXPECT_EQ(options_, 1);
  // A failing action is logged; the window goes on.
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "Exit")));
  // Run once more after the failure: the count going from 1 to 2 shows that the menu still works.
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(window_.widget(), "More options")));
  EXPECT_EQ(options_, 2);
}

// Asks for the placement from a second thread in three states: moved, minimized and restored.
TEST_F(MainWindow, PlacementMinimizeAndRestoreAsAnotherThreadSeesThem) {
  window_.move(210, 160);
  const auto at = [&](int x, int y) {
    int wx = 0, wy = 0;
    gtk_window_get_position(shell_, &wx, &wy);
    return wx == x && wy == y;
  };
  ASSERT_TRUE(wait_until([&] { return at(210, 160); }));
  const auto from_another_thread = [&] {
    // This thread goes on running the main loop while the other asks. Calling get() at once would
    // block the loop, and a placement call that waits for the UI thread could not finish.
    auto answer = std::async(std::launch::async, [&] { return window_.placement(); });
    EXPECT_TRUE(wait_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  };
  MainWindowView::Placement where = from_another_thread();
  EXPECT_EQ(where.x, 210);
  EXPECT_EQ(where.y, 160);
  EXPECT_FALSE(where.minimized);

  window_.minimize();
  // The window manager carries out the change, so its state is waited for before the placement is
  // asked again.
  ASSERT_TRUE(wait_until([&] { return state() & GDK_WINDOW_STATE_ICONIFIED; }));
  where = from_another_thread();
  EXPECT_TRUE(where.minimized);
  // The position from before minimizing is still reported.
  EXPECT_EQ(where.x, 210);

  window_.restore();
  ASSERT_TRUE(wait_until([&] { return !(state() & GDK_WINDOW_STATE_ICONIFIED); }));
  EXPECT_FALSE(from_another_thread().minimized);
}

TEST_F(MainWindow, CloseBoxRunsTheCloseRoutineAndTheLoopEndsOnQuitOrDestroy) {
  gtk_window_close(shell_);
  ASSERT_TRUE(wait_until([&] { return closes_ == 1; }));
  // The close box only runs the routine it was given; the window does not go away by itself.
  EXPECT_TRUE(gtk_widget_get_visible(window_.widget()));

  // Actions queued from another thread run on the UI thread, in order, before quit ends the loop.
  std::vector<int> order;
  const std::thread::id ui = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::thread([&] {
    for (int i = 0; i < 3; ++i)
      window_.run_on_ui_thread([&, i] {
        order.push_back(i);
        if (std::this_thread::get_id() != ui) elsewhere = true;
      });
    window_.quit();
  }).join();
  // All three actions and the quit were queued before the loop starts. It still has to run the
  // actions first and then return, not miss the early quit and wait for ever.
  window_.run_event_loop();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(elsewhere);

  std::thread([&] { window_.destroy(); }).join();
  // Carries out the queued destroy and returns because of it; afterwards widget() is null.
  window_.run_event_loop();
  EXPECT_EQ(window_.widget(), nullptr);
  // Calls after the end are harmless.
  window_.set_status_text("Stopped");
  window_.refresh_menus();
}

// What a message box showed, and that Enter closed it.
struct SeenBox {
  std::string title, text;
  // A kind that no test expects, so a box that was never seen cannot pass for an error or an info
  // box.
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool modal = false, above_parent = false;
};

// show() returns only when the box has closed, so the box has to be read and answered from a timer
// that its own loop runs. The timer writes to locals of this function and is removed before they
// go.
SeenBox answer_next_box(const std::function<void()>& show, GtkWidget* parent) {
  SeenBox seen;
  bool found = false;
  std::pair<bool*, SeenBox*> state{&found, &seen};
  // Looked for from inside the box's own loop; Enter is sent as the keyboard would.
  const guint poll = g_timeout_add(10, [](gpointer data) -> gboolean {
    auto* found = static_cast<std::pair<bool*, SeenBox*>*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
      if (!GTK_IS_MESSAGE_DIALOG(it->data) || !gtk_widget_get_mapped(GTK_WIDGET(it->data))) continue;
      GtkWidget* box = GTK_WIDGET(it->data);
      // Only the first box found is read and answered; later ticks leave it alone while it closes.
      if (*found->first) continue;
      *found->first = true;
      SeenBox& s = *found->second;
      s.title = gtk_window_get_title(GTK_WINDOW(box));
      // g_object_get returns a copy of the text, freed once it has been stored.
      gchar* text = nullptr;
      g_object_get(box, "text", &text, "message-type", &s.type, nullptr);
      s.text = text;
      g_free(text);
      s.modal = gtk_window_get_modal(GTK_WINDOW(box));
      s.above_parent = gtk_window_get_transient_for(GTK_WINDOW(box)) != nullptr;
      gtk_window_present(GTK_WINDOW(box));
      testing::press_key(box, GDK_KEY_Return);
    }
    // Frees the list alone: it holds no references to the windows.
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }, &state);
  show();
  g_source_remove(poll);
  return seen;
}

TEST_F(MainWindow, MessageBoxesShowTitleTextAndKindOverTheWindowAndCloseOnEnter) {
  // The parent is given as a function, here one that returns the fixture's window.
  GtkMessageBoxes boxes([this] { return window_.widget(); });
  const SeenBox error = answer_next_box([&] { boxes.show_error("Mirvane", "Mirvane is already running."); }, window_.widget());
  EXPECT_EQ(error.title, "Mirvane");
  EXPECT_EQ(error.text, "Mirvane is already running.");
  EXPECT_EQ(error.type, GTK_MESSAGE_ERROR);
  EXPECT_TRUE(error.modal);
  EXPECT_TRUE(error.above_parent);

  // With no parent function the box has to appear on its own, so above_parent stays false.
  GtkMessageBoxes without_window;
  const SeenBox info = answer_next_box([&] { without_window.show_info("Debug Mode", "Debug log saved to:\n/tmp/x.log"); }, nullptr);
  EXPECT_EQ(info.text, "Debug log saved to:\n/tmp/x.log");
  EXPECT_EQ(info.type, GTK_MESSAGE_INFO);
  EXPECT_FALSE(info.above_parent);
}

// Other schemes and an empty address each have to end in an exception; its type is left open.
TEST(WebBrowser, RefusesAddressesThatAreNotWebAddresses) {
  GtkWebBrowser browser;
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", ""})
    EXPECT_THROW(browser.open_url(address), std::exception) << address;
}

}  // namespace
}  // namespace mirvane::gtk
