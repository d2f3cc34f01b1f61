/*
 * Drives the real dialog windows with a recorder in place of the program logic. Values go in
 * through DialogWidgets, when a dialog opens or is refreshed, and have to show in the widgets
 * without being reported back. User actions come out as short lines in actions_.log, which the
 * tests compare in order. Focus changes, keyboard clicks and the close box finish in the main
 * loop, so those checks wait.
 */
#include "platform/gtk/gtk_dialog_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/bus_test_support.h"
#include "gtk/widget_test_support.h"
#include "support/recorded_dialog_actions.h"

namespace mirvane::gtk {
namespace {

using testing::find_labelled;
using testing::find_widget;
using testing::press_key;
using testing::wait_until;

const std::filesystem::path kData = MIRVANE_DATA_DIR;

using RecordedActions = mirvane::testing::RecordedActions<GtkDialogWindows>;

// The recorder is built on dialogs_, so dialogs_ has to be declared before it. SetUp connects the
// two before a test opens a dialog.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gdk_display_get_default(), nullptr) << "no X display";
    dialogs_.set_actions(actions_);
  }

  // Opens a dialog and waits until the window manager has given it the focus.
  GtkWidget* open(DialogKind kind) {
    // A test fills widgets_ before this call; what it changes afterwards is shown through
    // refresh_dialog.
    dialogs_.open_dialog(kind, widgets_);
    GtkWidget* window = dialogs_.window(kind);
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); })) << dialog_name(kind);
    return window;
  }

  // The label has to belong to a toggle button in this window; radio and check buttons both count
  // as one.
  static bool active(GtkWidget* window, const char* label) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_labelled(window, label)));
  }

  // The text field the label names (its mnemonic widget, or the next entry after it).
  static GtkWidget* field_after(GtkWidget* window, const char* label) {
    // Compares the text as displayed, without mnemonic underscores, and in full: "Font:" does not
    // match "Font size (pt):". The result is null if no label matches or the label has no mnemonic
    // widget.
    GtkWidget* named = find_widget(window, [&](GtkWidget* w) {
      return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == label;
    });
    return named ? gtk_label_get_mnemonic_widget(GTK_LABEL(named)) : nullptr;
  }

  // Puts the focus into words a test can compare: a button's label, "entry:" and the contents for
  // a text field ("entry:40"), otherwise the widget's type name.
  static std::string focused_text(GtkWidget* window) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (!focus) return "<none>";
    if (GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus))) return gtk_button_get_label(GTK_BUTTON(focus));
    if (GTK_IS_ENTRY(focus)) return "entry:" + std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
    return G_OBJECT_TYPE_NAME(focus);
  }

  GtkDialogWindows dialogs_;
  RecordedActions actions_{dialogs_};
  DialogWidgets widgets_;
};

// Goes through three stages: values shown on opening, user changes reported, new values shown by a
// refresh. The first and the last must leave the log empty.
TEST_F(Dialogs, MoreOptionsShowsTheWidgetsAndForwardsTheUsersActions) {
  widgets_.checks["start_minimized"] = true;
  widgets_.radios[static_cast<std::size_t>(DialogRadio::specific_apps)] = true;
  // The last character lies outside ASCII, so the check below also covers the way from UTF-32 to
  // GTK's UTF-8.
  widgets_.special_characters_entry = U"()[]\u05be";
  widgets_.font_size_spinbox = "24";
  widgets_.fonts = {"DejaVu Sans", "Noto Sans"};
  // A font missing from the list still has to show, as text in the combo box's entry.
  widgets_.font_combobox = "A font not installed";
  // No such choice exists; below, the combo box is expected to select nothing (-1).
  widgets_.alignment_combobox = 7;
  widgets_.apps_list_button_enabled = false;
  GtkWidget* more = open(DialogKind::more_options);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(more)), "More options");
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(more)));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(more)));

  GtkNotebook* notebook = GTK_NOTEBOOK(find_widget(more, [](GtkWidget* w) { return GTK_IS_NOTEBOOK(w); }));
  ASSERT_NE(notebook, nullptr);
  std::vector<std::string> tabs;
  for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i)
    tabs.push_back(gtk_notebook_get_tab_label_text(notebook, gtk_notebook_get_nth_page(notebook, i)));
  // The order matters to tests that reach a page by its index, such as 2 for Startup.
  EXPECT_EQ(tabs, (std::vector<std::string>{"Language", "Behavior", "Startup", "ZezaViRid"}));

  // What the widgets say, and nothing reported back for it.
  EXPECT_TRUE(active(more, "Start the app minimized"));
  EXPECT_FALSE(active(more, "Start the app in running mode"));
  EXPECT_TRUE(active(more, "Fix RTL language only in apps that are listed:"));
  EXPECT_FALSE(gtk_widget_get_sensitive(find_labelled(more, "Apps List")));
  GtkWidget* special = find_widget(more, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(special)), "()[]\u05be");
  GtkWidget* font = field_after(more, "Font:");
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(font)))), "A font not installed");
  GtkWidget* size = field_after(more, "Font size (pt):");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(size)), "24");
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(field_after(more, "Text alignment:"))), -1);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(field_after(more, "Resolution:"))), 0);
  // The message is evaluated only when the check fails, so front() is not called on an empty log.
  EXPECT_TRUE(actions_.log.empty()) << actions_.log.front();

  gtk_button_clicked(GTK_BUTTON(find_labelled(more, "Optimize for Kurdish")));
  gtk_button_clicked(GTK_BUTTON(find_labelled(more, "Tashkeel support in Copy/Paste")));
  gtk_entry_set_text(GTK_ENTRY(size), "30");
  gtk_combo_box_set_active(GTK_COMBO_BOX(font), 1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(field_after(more, "Background:")), 1);
  gtk_button_clicked(GTK_BUTTON(find_labelled(more, "Reset and save")));
  // One line for each action, in order. Choosing a radio button also switches another one off, yet
  // only the chosen one is reported. The font arrives as its name, "Noto Sans", although it was
  // picked by index 1; the background arrives as an index.
  EXPECT_EQ(actions_.log, (std::vector<std::string>{"radio 1", "check tashkeel_in_copy_paste on", "edit 2 30", "edit 1 Noto Sans",
                                                    "choose 1 1", "press 1"}));

  // The logic's values shown again (Reset and save), silently.
  actions_.log.clear();
  // With checks emptied, an option that has no value shows as unticked.
  widgets_.checks = {};
  widgets_.radios = {true, false, true, false};
  widgets_.font_size_spinbox = "12";
  dialogs_.refresh_dialog(DialogKind::more_options, widgets_);
  EXPECT_FALSE(active(more, "Start the app minimized"));
  EXPECT_TRUE(active(more, "Fix RTL language in all apps"));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(size)), "12");
  EXPECT_TRUE(actions_.log.empty()) << actions_.log.front();
}

// Follows the modal state up to the second dialog and back, then the ways to step through pages
// and to close.
TEST_F(Dialogs, TheNewestDialogHoldsTheGrabAndEscapeClosesItBackToTheOneBeneath) {
  widgets_.apps_list_rows = {"blender", "godot", "obs"};
  GtkWidget* more = open(DialogKind::more_options);
  GtkWidget* list = open(DialogKind::apps_list);
  // Opens once.
  dialogs_.open_dialog(DialogKind::apps_list, widgets_);
  EXPECT_EQ(dialogs_.window(DialogKind::apps_list), list);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(list)), GTK_WINDOW(more));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(list)));
  // Only the newest dialog is modal; the one beneath takes it back once the list has closed.
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(more)));

  GtkTreeView* rows = GTK_TREE_VIEW(find_widget(list, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w); }));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(rows), nullptr), 3);
  // Pressed while no row is selected: the log has "row none" ahead of "press 4".
  gtk_button_clicked(GTK_BUTTON(find_labelled(list, "Delete")));
  // The indices end with -1, so this path means row 1, the second one ("godot").
  GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(rows), second);
  gtk_tree_path_free(second);
  gtk_button_clicked(GTK_BUTTON(find_labelled(list, "New")));
  EXPECT_EQ(actions_.log, (std::vector<std::string>{"row none", "press 4", "row 1", "press 3"}));

  // The logic removed the row: the list shows what is left and nothing is selected.
  actions_.log.clear();
  // The test plays the logic's part here: it removes "godot", clears the selection and asks for a
  // refresh. The same tree view has to follow.
  widgets_.apps_list_rows = {"blender", "obs"};
  widgets_.apps_list_selection.reset();
  dialogs_.refresh_dialog(DialogKind::apps_list, widgets_);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(rows), nullptr), 2);
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(rows)), 0);

  press_key(list, GDK_KEY_Escape);
  EXPECT_EQ(actions_.log, (std::vector<std::string>{"close apps_list"}));
  EXPECT_EQ(dialogs_.window(DialogKind::apps_list), nullptr);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(more)));
  EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(more)); }));

  // Ctrl+Tab steps through the pages, Ctrl+Shift+Tab back.
  GtkNotebook* notebook = GTK_NOTEBOOK(find_widget(more, [](GtkWidget* w) { return GTK_IS_NOTEBOOK(w); }));
  press_key(more, GDK_KEY_Tab, GDK_CONTROL_MASK);
  EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);
  // With Shift held, X reports the Tab key as ISO_Left_Tab, so stepping back depends on that key
  // value.
  press_key(more, GDK_KEY_ISO_Left_Tab, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  press_key(more, GDK_KEY_ISO_Left_Tab, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  // Two steps back from page 1 go to 0 and then wrap round to the last page, 3.
  EXPECT_EQ(gtk_notebook_get_current_page(notebook), 3);

  // Its close box runs the close routine too.
  gtk_window_close(GTK_WINDOW(more));
  // gtk_window_close only queues the close request, unlike Escape above, so the main loop has to
  // run first.
  EXPECT_TRUE(wait_until([&] { return dialogs_.window(DialogKind::more_options) == nullptr; }));
  EXPECT_EQ(actions_.log.back(), "close more_options");
}

// Runs the same round on two dialogs: check the starting focus, type, press Enter, close with
// Escape.
TEST_F(Dialogs, KeyboardAloneTypesTheItemAndEnterRunsTheDefaultButton) {
  widgets_.auto_line_break_spinbox = "40";
  struct Case {
    DialogKind kind;
    std::string focus;      // where the focus starts
    std::string on_enter;   // what Enter does there
  };
  for (const Case& c : {Case{DialogKind::insert, "entry:", "press 6"},
                        Case{DialogKind::auto_line_break, "Auto line break in Copy/Paste", "press 8"}}) {
    // Emptied for each case, so that front() and back() below refer to this dialog alone.
    actions_.log.clear();
    GtkWidget* window = open(c.kind);
    if (c.kind == DialogKind::insert) {
      EXPECT_EQ(focused_text(window), c.focus);
      for (const guint key : {GDK_KEY_b, GDK_KEY_l, GDK_KEY_e}) press_key(window, key);
      EXPECT_EQ(focused_text(window), "entry:ble");
      ASSERT_FALSE(actions_.log.empty());
      // Typing reports edits along the way; the last one has to carry the whole text.
      EXPECT_EQ(actions_.log.back(), "edit 3 ble");
    } else {
      // Space ticks the first widget, Tab reaches the line length.
      EXPECT_EQ(focused_text(window), c.focus);
      press_key(window, GDK_KEY_space);
      press_key(window, GDK_KEY_Tab);
      EXPECT_EQ(focused_text(window), "entry:40");
      press_key(window, GDK_KEY_5);
      // Space was the first action of this case, so its report has to be the first line.
      EXPECT_EQ(actions_.log.front(), "check auto_line_break on");
    }
    // A button activated from the keyboard shows itself pressed for a moment, then clicks.
    press_key(window, GDK_KEY_Return);
    EXPECT_TRUE(wait_until([&] { return actions_.log.back() == c.on_enter; })) << dialog_name(c.kind);
    // Closed before the next case, so that the next dialog opens with none beneath it.
    press_key(window, GDK_KEY_Escape);
    EXPECT_EQ(dialogs_.window(c.kind), nullptr);
  }
}

// The logic deletes the row it was last told about, so the order of the reports matters as much as
// their contents.
TEST_F(Dialogs, AppsListDeletesTheRowChosenFromTheKeyboard) {
  widgets_.apps_list_rows = {"blender", "godot", "obs"};
  GtkWidget* list = open(DialogKind::apps_list);
  // The focus starts on Close, so that no row is chosen before the user chooses one.
  EXPECT_EQ(focused_text(list), "Close");
  EXPECT_TRUE(actions_.log.empty());
  // Tab into the list chooses its first row, as the list then shows; Down the next.
  press_key(list, GDK_KEY_Tab);
  ASSERT_TRUE(GTK_IS_TREE_VIEW(gtk_window_get_focus(GTK_WINDOW(list))));
  press_key(list, GDK_KEY_Down);
  // Entering the list reports index 0 and Down reports index 1, one line each.
  EXPECT_EQ(actions_.log, (std::vector<std::string>{"row 0", "row 1"}));
  press_key(list, GDK_KEY_Tab);
  press_key(list, GDK_KEY_Tab);
  EXPECT_EQ(focused_text(list), "Delete");
  press_key(list, GDK_KEY_space);
  EXPECT_TRUE(wait_until([&] { return actions_.log.back() == "press 4"; }));
  // The line just before the press names the row it applies to: index 1, "godot".
  EXPECT_EQ(actions_.log[actions_.log.size() - 2], "row 1");
  press_key(list, GDK_KEY_Escape);
  EXPECT_EQ(dialogs_.window(DialogKind::apps_list), nullptr);
}

TEST_F(Dialogs, AboutShowsTheLogoAndTheLinksAndOpensTheChosenOneThroughTheLogic) {
  widgets_.about_logo = kData / "logo.png";
  widgets_.about_version_label = "Mirvane 4.0";
  widgets_.about_links = {"https://example.org/", "https://example.org/support", "https://example.org/tutorial/"};
  GtkWidget* about = open(DialogKind::about);
  GtkWidget* logo = find_widget(about, [](GtkWidget* w) { return GTK_IS_IMAGE(w); });
  ASSERT_NE(logo, nullptr);
  // Measures the picture the widget holds, so it also fails if the logo could not be loaded.
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(logo))), 128);
  for (const std::string& address : widgets_.about_links) ASSERT_NE(find_labelled(about, address), nullptr) << address;

  gtk_button_clicked(GTK_BUTTON(find_labelled(about, "https://example.org/support")));
  // Keyboard: Tab to the last link, Enter opens it.
  for (int i = 0; i < 6 && focused_text(about) != "https://example.org/tutorial/"; ++i) press_key(about, GDK_KEY_Tab);
  ASSERT_EQ(focused_text(about), "https://example.org/tutorial/");
  press_key(about, GDK_KEY_Return);
  // The click reported the first link at once; the one from Enter comes a moment later. Escape has
  // to wait for it, or "close about" could come before it.
  EXPECT_TRUE(wait_until([&] { return actions_.log.size() == 2; }));
  press_key(about, GDK_KEY_Escape);
  EXPECT_EQ(actions_.log, (std::vector<std::string>{"link https://example.org/support",
                                                    "link https://example.org/tutorial/", "close about"}));
}

}  // namespace
}  // namespace mirvane::gtk
