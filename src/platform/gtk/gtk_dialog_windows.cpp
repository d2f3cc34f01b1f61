#include "platform/gtk/gtk_dialog_windows.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "base/logging.h"

namespace mirvane::gtk {
namespace {

const char* title_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return "More options";
    case DialogKind::apps_list: return "Apps List";
    case DialogKind::insert: return "Insert dialog";
    case DialogKind::auto_line_break: return "Auto line break in Copy/Paste";
    case DialogKind::about: return "About";
  }
  return "Mirvane";
}

std::string utf8_of(const std::u32string& text) {
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()),
                               nullptr, nullptr, nullptr);
  std::string out = utf8 ? utf8 : "";
  g_free(utf8);
  return out;
}

void set_entry_text(GtkWidget* entry, const std::string& text) {
  if (!entry || text == gtk_entry_get_text(GTK_ENTRY(entry))) return;
  // A spin button writes its value over the text when it is shown: the value goes first.
  if (GTK_IS_SPIN_BUTTON(entry)) {
    char* end = nullptr;
    const double value = g_ascii_strtod(text.c_str(), &end);
    if (end && end != text.c_str() && *end == '\0') gtk_spin_button_set_value(GTK_SPIN_BUTTON(entry), value);
  }
  gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
}

GtkWidget* boxed(GtkOrientation orientation, int spacing, int border) {
  GtkWidget* box = gtk_box_new(orientation, spacing);
  gtk_container_set_border_width(GTK_CONTAINER(box), static_cast<guint>(border));
  return box;
}

GtkWidget* note_label(const char* text, bool centred = false) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
  gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5f : 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  return label;
}

}  // namespace

// One widget's way back to the logic.
struct Binding {
  enum class What { check, radio, field, choice, button, row, link };
  GtkDialogWindows* self;
  struct GtkDialogWindows::Open* dialog;
  What what;
  int which;
  std::string check;  // a check button: the setting field it shows
};

struct GtkDialogWindows::Open {
  DialogKind kind{};
  GtkWidget* window = nullptr;
  GtkWidget* notebook = nullptr;
  GtkWidget* list = nullptr;  // Apps List's tree view
  GtkListStore* rows = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> checks;
  std::map<DialogRadio, GtkWidget*> radios;
  std::map<DialogField, GtkWidget*> fields;
  std::map<DialogChoice, GtkWidget*> choices;
  std::map<DialogButton, GtkWidget*> buttons;
  std::vector<std::string> links;
  std::vector<std::unique_ptr<Binding>> bindings;
  bool updating = false;  // the view itself sets the widgets: their signals are not the user's
};

namespace {

std::optional<std::size_t> selected_row(GtkWidget* list) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter)) return {};
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return static_cast<std::size_t>(index);
}

std::string widget_text(GtkWidget* widget) {
  if (GTK_IS_COMBO_BOX(widget)) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  return gtk_entry_get_text(GTK_ENTRY(widget));
}

}  // namespace

namespace {

// Carries one user action to the logic; nothing escapes into GTK.
void forward(Binding* b, GtkWidget* widget, DialogActions& a) {
  using What = Binding::What;
  switch (b->what) {
    case What::check:
      a.set_check(b->check, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
      break;
    case What::radio:
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) a.choose_radio(static_cast<DialogRadio>(b->which));
      break;
    case What::field: {
      const auto field = static_cast<DialogField>(b->which);
      // The font is chosen from its list, never typed.
      if (field == DialogField::font && gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) < 0) break;
      a.edit(field, widget_text(widget));
      break;
    }
    case What::choice: {
      const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
      if (index >= 0) a.choose(static_cast<DialogChoice>(b->which), index);
      break;
    }
    case What::button: {
      const auto button = static_cast<DialogButton>(b->which);
      // The row selected as Delete is pressed counts, however it was selected.
      if (button == DialogButton::delete_item && b->dialog->list) a.select_row(selected_row(b->dialog->list));
      a.press(button);
      break;
    }
    case What::row: a.select_row(selected_row(b->dialog->list)); break;
    case What::link:
      if (static_cast<std::size_t>(b->which) < b->dialog->links.size()) a.open_link(b->dialog->links[b->which]);
      break;
  }
}

}  // namespace

GtkDialogWindows::GtkDialogWindows(std::function<GtkWidget*()> main_window) : main_window_(std::move(main_window)) {}

GtkDialogWindows::~GtkDialogWindows() {
  order_.clear();
  for (auto& [kind, dialog] : open_) gtk_widget_destroy(dialog->window);
  open_.clear();
}

GtkWidget* GtkDialogWindows::window(DialogKind kind) const {
  const auto it = open_.find(kind);
  return it == open_.end() ? nullptr : it->second->window;
}

GtkWidget* GtkDialogWindows::owner_of(DialogKind kind) const {
  if (kind == DialogKind::apps_list)
    if (GtkWidget* more = window(DialogKind::more_options)) return more;
  if (kind == DialogKind::insert)
    if (GtkWidget* list = window(DialogKind::apps_list)) return list;
  return main_window_ ? main_window_() : nullptr;
}

void GtkDialogWindows::open_dialog(DialogKind kind, const DialogWidgets& widgets) {
  if (open_.count(kind)) return;
  auto dialog = std::make_unique<Open>();
  Open& d = *dialog;
  d.kind = kind;
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d.window);
  gtk_window_set_title(window, title_of(kind));
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  GtkWidget* owner = owner_of(kind);
  if (owner) {
    gtk_window_set_transient_for(window, GTK_WINDOW(owner));
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    if (GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(owner))) gtk_window_set_icon(window, icon);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  auto* close = new Binding{this, &d, Binding::What::button, static_cast<int>(kind), {}};
  d.bindings.emplace_back(close);
  g_signal_connect(d.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Binding* b) -> gboolean {
                     try {
                       if (b->self->actions_) b->self->actions_->close_box(static_cast<DialogKind>(b->which));
                     } catch (const std::exception& e) {
                       log_warning(std::string("Could not carry out a dialog action: ") + e.what());
                     }
                     return TRUE;
                   }),
                   close);
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventKey* key, Binding* b) -> gboolean {
                     if (key->keyval == GDK_KEY_Escape) {
                       try {
                         if (b->self->actions_) b->self->actions_->close_box(static_cast<DialogKind>(b->which));
                       } catch (const std::exception& e) {
                         log_warning(std::string("Could not carry out a dialog action: ") + e.what());
                       }
                       return TRUE;
                     }
                     // Ctrl+Tab and Ctrl+Shift+Tab step through the notebook's pages.
                     const bool tab = key->keyval == GDK_KEY_Tab || key->keyval == GDK_KEY_ISO_Left_Tab;
                     if (tab && (key->state & GDK_CONTROL_MASK) && b->dialog->notebook) {
                       GtkNotebook* notebook = GTK_NOTEBOOK(b->dialog->notebook);
                       const int count = gtk_notebook_get_n_pages(notebook);
                       const int step = (key->state & GDK_SHIFT_MASK) ? count - 1 : 1;
                       gtk_notebook_set_current_page(notebook, (gtk_notebook_get_current_page(notebook) + step) % count);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   close);
  open_[kind] = std::move(dialog);
  order_.push_back(kind);
  d.updating = true;
  try {
    build(d, widgets);
    show(d, widgets);
  } catch (...) {
    d.updating = false;
    throw;
  }
  d.updating = false;
  update_grab();
  gtk_widget_show_all(d.window);
  gtk_window_present(window);
}

void GtkDialogWindows::refresh_dialog(DialogKind kind, const DialogWidgets& widgets) {
  const auto it = open_.find(kind);
  if (it == open_.end()) return;
  it->second->updating = true;
  show(*it->second, widgets);
  it->second->updating = false;
}

void GtkDialogWindows::close_dialog(DialogKind kind) {
  const auto it = open_.find(kind);
  if (it == open_.end()) return;
  std::unique_ptr<Open> dialog = std::move(it->second);
  open_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), kind), order_.end());
  // The dialog beneath takes the grab before this one goes, so that it takes the focus.
  update_grab();
  gtk_widget_destroy(dialog->window);
  if (!order_.empty()) gtk_window_present(GTK_WINDOW(window(order_.back())));
}

void GtkDialogWindows::update_grab() {
  const GtkWidget* holder = order_.empty() ? nullptr : window(order_.back());
  for (const auto& [kind, dialog] : open_) gtk_window_set_modal(GTK_WINDOW(dialog->window), dialog->window == holder);
}

// --- Building -------------------------------------------------------------------------------

void GtkDialogWindows::build(Open& d, const DialogWidgets& w) {
  using What = Binding::What;
  const auto bind = [&](GtkWidget* widget, const char* signal, What what, int which, std::string check = {}) {
    auto* binding = new Binding{this, &d, what, which, std::move(check)};
    d.bindings.emplace_back(binding);
    g_signal_connect(widget, signal, G_CALLBACK(+[](GtkWidget* widget, Binding* b) {
                       if (b->dialog->updating || !b->self->actions_) return;
                       try {
                         // The action may close this dialog: nothing of it is touched afterwards.
                         forward(b, widget, *b->self->actions_);
                       } catch (const std::exception& e) {
                         log_warning(std::string("Could not carry out a dialog action: ") + e.what());
                       }
                     }),
                     binding);
  };
  const auto check = [&](GtkWidget* box, const char* field, const char* text) {
    GtkWidget* button = gtk_check_button_new_with_label(text);
    d.checks[field] = button;
    bind(button, "toggled", What::check, 0, field);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  };
  const auto radio = [&](GtkWidget* box, GtkWidget* partner, DialogRadio which, const char* text) {
    GtkWidget* button = partner ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(partner), text)
                                : gtk_radio_button_new_with_label(nullptr, text);
    d.radios[which] = button;
    bind(button, "toggled", What::radio, static_cast<int>(which));
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    return button;
  };
  const auto push = [&](DialogButton which, const char* text) {
    GtkWidget* button = gtk_button_new_with_label(text);
    d.buttons[which] = button;
    bind(button, "clicked", What::button, static_cast<int>(which));
    return button;
  };
  const auto make_default = [&](GtkWidget* button) {
    gtk_widget_set_can_default(button, TRUE);
    gtk_window_set_default(GTK_WINDOW(d.window), button);
  };
  const auto entry = [&](DialogField which, const std::string& text) {
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    d.fields[which] = field;
    bind(field, "changed", What::field, static_cast<int>(which));
    return field;
  };
  const auto spin = [&](DialogField which, const std::string& text, double low, double high) {
    GtkWidget* field = gtk_spin_button_new_with_range(low, high, 1);
    set_entry_text(field, text);
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    d.fields[which] = field;
    bind(field, "changed", What::field, static_cast<int>(which));
    return field;
  };
  const auto frame = [&](GtkWidget* page, const char* caption) {
    GtkWidget* outline = gtk_frame_new(caption);
    GtkWidget* inside = boxed(GTK_ORIENTATION_VERTICAL, 2, 8);
    gtk_container_add(GTK_CONTAINER(outline), inside);
    gtk_box_pack_start(GTK_BOX(page), outline, FALSE, FALSE, 0);
    return inside;
  };

  GtkWidget* content = boxed(GTK_ORIENTATION_VERTICAL, 8, 10);
  gtk_container_add(GTK_CONTAINER(d.window), content);
  switch (d.kind) {
    case DialogKind::more_options: {
      d.notebook = gtk_notebook_new();
      gtk_box_pack_start(GTK_BOX(content), d.notebook, TRUE, TRUE, 0);
      const auto page = [&](const char* name) {
        GtkWidget* box = boxed(GTK_ORIENTATION_VERTICAL, 10, 10);
        gtk_notebook_append_page(GTK_NOTEBOOK(d.notebook), box, gtk_label_new(name));
        return box;
      };

      GtkWidget* language = page("Language");
      GtkWidget* arabic = frame(language, "Arabic/Kurdish language");
      GtkWidget* first = radio(arabic, nullptr, DialogRadio::optimize_for_arabic, "Optimize for Arabic");
      radio(arabic, first, DialogRadio::optimize_for_kurdish, "Optimize for Kurdish");
      check(arabic, "tashkeel_in_copy_paste", "Tashkeel support in Copy/Paste");
      check(arabic, "tashkeel_in_continuous_writing", "Tashkeel support in continuous typing");
      gtk_box_pack_start(GTK_BOX(arabic),
                         note_label("* Tashkeel support in continuous typing could \nmake typing slower"), FALSE, FALSE,
                         0);
      GtkWidget* special = frame(language, "Special Characters");
      gtk_box_pack_start(GTK_BOX(special), note_label("Special characters to fix in continuous typing:"), FALSE, FALSE,
                         0);
      gtk_box_pack_start(GTK_BOX(special), entry(DialogField::special_characters, utf8_of(w.special_characters_entry)),
                         FALSE, FALSE, 0);

      GtkWidget* behavior = page("Behavior");
      GtkWidget* typing = frame(behavior, "Continuous typing");
      first = radio(typing, nullptr, DialogRadio::all_apps, "Fix RTL language in all apps");
      radio(typing, first, DialogRadio::specific_apps, "Fix RTL language only in apps that are listed:");
      GtkWidget* apps = push(DialogButton::apps_list, "Apps List");
      gtk_widget_set_halign(apps, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(typing), apps, FALSE, FALSE, 4);
      GtkWidget* defaults = frame(behavior, "Default Configuration");
      check(defaults, "always_on_top_value", "Always on top");
      check(defaults, "interact_with_numbers_continues_writing_value", "Fix numbers");
      check(defaults, "interact_with_special_characters_continues_writing_value", "Fix special characters");
      check(defaults, "interact_with_non_right_to_left_language_continues_writing_value", "Fix non right-to-left language");
      check(defaults, "auto_line_break_value", "Auto line break");

      GtkWidget* startup = frame(page("Startup"), "Startup");
      check(startup, "start_in_running_mode", "Start the app in running mode");
      check(startup, "start_minimized", "Start the app minimized");
      if (w.checks.count(kSignInStartCheck)) check(startup, kSignInStartCheck, "Start Mirvane when I sign in");

      GtkWidget* picture = frame(page("ZezaViRid"), "ZezaViRid");
      check(picture, "textpic_enabled", "Enable ZezaViRid (convert to image)");
      gtk_box_pack_start(
          GTK_BOX(picture),
          note_label("* Only activates for text with Hebrew nikud\n  or Arabic tashkil. Plain Hebrew/Arabic uses standard "
                     "RTL fix."),
          FALSE, FALSE, 0);
      GtkWidget* grid = gtk_grid_new();
      gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
      gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
      gtk_box_pack_start(GTK_BOX(picture), grid, FALSE, FALSE, 4);
      int row = 0;
      const auto grid_row = [&](const char* text, GtkWidget* field) {
        GtkWidget* label = gtk_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
        gtk_widget_set_hexpand(field, TRUE);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
        ++row;
      };
      // The font box shows any stored name, also one that is not installed, and takes no typing.
      GtkWidget* font = gtk_combo_box_text_new_with_entry();
      for (const std::string& name : w.fonts) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(font), name.c_str());
      gtk_editable_set_editable(GTK_EDITABLE(gtk_bin_get_child(GTK_BIN(font))), FALSE);
      d.fields[DialogField::font] = font;
      bind(font, "changed", What::field, static_cast<int>(DialogField::font));
      grid_row("Font:", font);
      grid_row("Font size (pt):", spin(DialogField::font_size, w.font_size_spinbox, 6, 144));
      const auto choice = [&](DialogChoice which, std::initializer_list<const char*> items) {
        GtkWidget* box = gtk_combo_box_text_new();
        for (const char* item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(box), item);
        d.choices[which] = box;
        bind(box, "changed", What::choice, static_cast<int>(which));
        return box;
      };
      grid_row("Resolution:", choice(DialogChoice::resolution, {"Screen (96 DPI)", "Print (300 DPI)"}));
      grid_row("Background:", choice(DialogChoice::background, {"Transparent", "White"}));
      grid_row("Text alignment:", choice(DialogChoice::alignment, {"Left", "Center", "Right"}));

      GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
      GtkWidget* close = push(DialogButton::more_options_close, "Close");
      gtk_box_pack_start(GTK_BOX(buttons), close, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(buttons), push(DialogButton::reset_and_save, "Reset and save"), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 0);
      make_default(close);
      break;
    }
    case DialogKind::apps_list: {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
      gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);
      d.rows = gtk_list_store_new(1, G_TYPE_STRING);
      d.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(d.rows));
      g_object_unref(d.rows);  // the view holds it
      gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(d.list), FALSE);
      gtk_tree_view_append_column(
          GTK_TREE_VIEW(d.list),
          gtk_tree_view_column_new_with_attributes("Apps", gtk_cell_renderer_text_new(), "text", 0, nullptr));
      atk_object_set_name(gtk_widget_get_accessible(d.list), "Apps List");
      auto* rows = new Binding{this, &d, What::row, 0, {}};
      d.bindings.emplace_back(rows);
      g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(d.list)), "changed",
                       G_CALLBACK(+[](GtkTreeSelection*, Binding* b) {
                         if (b->dialog->updating || !b->self->actions_) return;
                         try {
                           forward(b, b->dialog->list, *b->self->actions_);
                         } catch (const std::exception& e) {
                           log_warning(std::string("Could not carry out a dialog action: ") + e.what());
                         }
                       }),
                       rows);
      GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
      gtk_widget_set_size_request(scroller, 180, 180);
      gtk_container_add(GTK_CONTAINER(scroller), d.list);
      gtk_box_pack_start(GTK_BOX(row), scroller, TRUE, TRUE, 0);
      GtkWidget* side = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
      gtk_box_pack_start(GTK_BOX(side), push(DialogButton::new_item, "New"), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(side), push(DialogButton::delete_item, "Delete"), FALSE, FALSE, 0);
      GtkWidget* close = push(DialogButton::apps_list_close, "Close");
      gtk_box_pack_start(GTK_BOX(side), close, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(row), side, FALSE, FALSE, 0);
      make_default(close);
      // A list taking the focus selects its first row, which the user did not choose.
      gtk_window_set_focus(GTK_WINDOW(d.window), close);
      break;
    }
    case DialogKind::insert: {
      GtkWidget* label = note_label("Enter a new item");
      GtkWidget* field = entry(DialogField::insert_entry, w.insert_entry);
      gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
      gtk_widget_set_size_request(field, 240, -1);
      gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(content), field, FALSE, FALSE, 0);
      GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
      gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
      gtk_box_set_spacing(GTK_BOX(buttons), 10);
      GtkWidget* ok = push(DialogButton::insert_ok, "OK");
      gtk_container_add(GTK_CONTAINER(buttons), ok);
      gtk_container_add(GTK_CONTAINER(buttons), push(DialogButton::insert_cancel, "Cancel"));
      gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 0);
      make_default(ok);
      gtk_window_set_focus(GTK_WINDOW(d.window), field);
      break;
    }
    case DialogKind::auto_line_break: {
      GtkWidget* top = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      check(top, "auto_line_break", "Auto line break in Copy/Paste");
      gtk_widget_set_halign(top, GTK_ALIGN_CENTER);
      gtk_box_pack_start(GTK_BOX(content), top, FALSE, FALSE, 0);
      GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_widget_set_halign(line, GTK_ALIGN_CENTER);
      GtkWidget* label = gtk_label_new("New line after:");
      GtkWidget* length = spin(DialogField::line_length, w.auto_line_break_spinbox, 1, 999);
      gtk_label_set_mnemonic_widget(GTK_LABEL(label), length);
      gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(line), length, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(line), gtk_label_new("characters."), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(content), line, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(content),
                         note_label("Note: New row will be created only after or \nbefore a word, never dividing a word.",
                                    true),
                         FALSE, FALSE, 0);
      GtkWidget* close = push(DialogButton::auto_line_break_close, "Close");
      gtk_widget_set_halign(close, GTK_ALIGN_CENTER);
      gtk_box_pack_start(GTK_BOX(content), close, FALSE, FALSE, 0);
      make_default(close);
      break;
    }
    case DialogKind::about: {
      GError* error = nullptr;
      if (GdkPixbuf* logo = gdk_pixbuf_new_from_file_at_size(w.about_logo.c_str(), 128, 128, &error)) {
        gtk_box_pack_start(GTK_BOX(content), gtk_image_new_from_pixbuf(logo), FALSE, FALSE, 0);
        g_object_unref(logo);
      } else {
        log_warning(std::string("Cannot read the About logo: ") + error->message);
        g_error_free(error);
      }
      const auto address = [&](std::size_t i) { return i < w.about_links.size() ? w.about_links[i] : std::string(); };
      const auto link = [&](std::size_t i) {
        d.links.push_back(address(i));
        GtkWidget* button = gtk_link_button_new(address(i).c_str());
        auto* binding = new Binding{this, &d, What::link, static_cast<int>(i), {}};
        d.bindings.emplace_back(binding);
        // The logic checks the address and opens it; the button itself opens nothing.
        g_signal_connect(button, "activate-link", G_CALLBACK(+[](GtkLinkButton* button, Binding* b) -> gboolean {
                           if (b->self->actions_) {
                             try {
                               forward(b, GTK_WIDGET(button), *b->self->actions_);
                             } catch (const std::exception& e) {
                               log_warning(std::string("Could not carry out a dialog action: ") + e.what());
                             }
                           }
                           return TRUE;
                         }),
                         binding);
        gtk_box_pack_start(GTK_BOX(content), button, FALSE, FALSE, 0);
      };
      gtk_box_pack_start(GTK_BOX(content), note_label(w.about_version_label.c_str(), true), FALSE, FALSE, 0);
      link(0);
      gtk_box_pack_start(GTK_BOX(content), note_label("Contact our support team at:", true), FALSE, FALSE, 0);
      link(1);
      gtk_box_pack_start(GTK_BOX(content),
                         note_label("To learn how to use the app please visit our official tutorial:", true), FALSE,
                         FALSE, 0);
      link(2);
      gtk_widget_set_size_request(content, 400, -1);
      break;
    }
  }
}

// --- Showing the widgets ----------------------------------------------------------------------

void GtkDialogWindows::show(Open& d, const DialogWidgets& w) {
  for (const auto& [field, button] : d.checks) {
    const auto shown = w.checks.find(field);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), shown != w.checks.end() && shown->second);
  }
  for (const auto& [which, button] : d.radios)
    if (w.radios[static_cast<std::size_t>(which)]) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
  switch (d.kind) {
    case DialogKind::more_options: {
      gtk_widget_set_sensitive(d.buttons[DialogButton::apps_list], w.apps_list_button_enabled);
      set_entry_text(d.fields[DialogField::special_characters], utf8_of(w.special_characters_entry));
      set_entry_text(d.fields[DialogField::font_size], w.font_size_spinbox);
      GtkWidget* font = d.fields[DialogField::font];
      const auto found = std::find(w.fonts.begin(), w.fonts.end(), w.font_combobox);
      gtk_combo_box_set_active(GTK_COMBO_BOX(font), found == w.fonts.end() ? -1 : static_cast<int>(found - w.fonts.begin()));
      set_entry_text(gtk_bin_get_child(GTK_BIN(font)), w.font_combobox);
      gtk_combo_box_set_active(GTK_COMBO_BOX(d.choices[DialogChoice::resolution]), w.resolution_combobox == 0 ? 0 : 1);
      gtk_combo_box_set_active(GTK_COMBO_BOX(d.choices[DialogChoice::background]), w.background_combobox == 0 ? 0 : 1);
      // A stored alignment outside 0 to 2 selects nothing.
      const int alignment = w.alignment_combobox >= 0 && w.alignment_combobox <= 2 ? w.alignment_combobox : -1;
      gtk_combo_box_set_active(GTK_COMBO_BOX(d.choices[DialogChoice::alignment]), alignment);
      break;
    }
    case DialogKind::apps_list: {
      GtkTreeModel* model = GTK_TREE_MODEL(d.rows);
      std::vector<std::string> shown;
      GtkTreeIter iter;
      for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        shown.emplace_back(text ? text : "");
        g_free(text);
      }
      if (shown != w.apps_list_rows) {
        gtk_list_store_clear(d.rows);
        for (const std::string& row : w.apps_list_rows) gtk_list_store_insert_with_values(d.rows, nullptr, -1, 0, row.c_str(), -1);
        // The newest row, at the end, in view.
        if (!w.apps_list_rows.empty()) {
          GtkTreePath* last = gtk_tree_path_new_from_indices(static_cast<int>(w.apps_list_rows.size() - 1), -1);
          gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(d.list), last, nullptr, FALSE, 0, 0);
          gtk_tree_path_free(last);
        }
      }
      GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(d.list));
      if (w.apps_list_selection && *w.apps_list_selection < w.apps_list_rows.size()) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(*w.apps_list_selection), -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
      } else {
        gtk_tree_selection_unselect_all(selection);
      }
      break;
    }
    case DialogKind::insert: set_entry_text(d.fields[DialogField::insert_entry], w.insert_entry); break;
    case DialogKind::auto_line_break: set_entry_text(d.fields[DialogField::line_length], w.auto_line_break_spinbox); break;
    case DialogKind::about: break;
  }
}

}  // namespace mirvane::gtk
