// `set`: a setting by its name in the settings table, or a widget of an open dialog, as the
// user's click or typing would change it.
#include <type_traits>
#include <variant>

#include "settings/setting_table.h"
#include "sim_arguments.h"
#include "sim_runner.h"
#include "ui/decimal_number.h"

namespace mirvane::sim {

// Widget branches of set() call this before they convert the value, so a closed dialog is reported
// ahead of a malformed value, and the widget is left untouched.
void ScriptRunner::needs_open(DialogKind kind) {
  if (!app_.ui.is_open(kind)) throw ScriptError("the " + std::string(dialog_name(kind)) + " dialog is not open");
}

// Accepts either the exact label or its zero-based position. With the labels Transparent and
// White, both "White" and "1" give 1, while "2" throws. The labels must be listed in the order of
// the combo box's entries, since the position is the result.
int ScriptRunner::combo_index(std::string_view value, std::initializer_list<const char*> labels) {
  int index = 0;
  for (const char* label : labels) {
    if (value == label) return index;
    ++index;
  }
  // Labels are tried first, so a number counts as a position only when no label has that same
  // text.
  const std::optional<int> n = parse_decimal_int(value);
  if (!n || *n < 0 || *n >= static_cast<int>(labels.size()))
    throw ScriptError("not an entry of the combo box: '" + std::string(value) + "'");
  return *n;
}

// A field of the settings table by its name: whole numbers, flags and texts as typed.
bool ScriptRunner::set_field(std::string_view name, std::string_view value) {
  Settings& st = app_.settings;
  for (const NamedField& f : setting_fields()) {
    if (name != f.name) continue;
    // The variant holds one alternative at a time, so at most one of these three assignments runs.
    // Each applies a member pointer from the table to the live settings.
    if (const auto* field = std::get_if<IntField>(&f.field)) st.*(*field) = int_argument(value, "value");
    if (const auto* field = std::get_if<BoolField>(&f.field)) st.*(*field) = flag_argument(value);
    if (const auto* field = std::get_if<TextField>(&f.field)) (st.*(*field)).set(utf8_text(value));
    // The line length is set as its spinbox (above).
    return !std::holds_alternative<LengthField>(f.field);
  }
  return false;
}

// The order of the branches matters: names that need a dialog's own handling come before the table
// lookup, which would otherwise write the field directly. For a radio button, a false flag chooses
// the partner: optimize_for_kurdish with 0 presses the Arabic button.
void ScriptRunner::set(std::string_view name, std::string_view value) {
  Settings& st = app_.settings;
  UserInterface& ui = app_.ui;

  // Radio buttons: choosing one sets its own setting to 1 and its partner's to 0.
  if (name == "optimize_for_arabic" || name == "optimize_for_kurdish") {
    (flag_argument(value) == (name == "optimize_for_arabic")) ? ui.more_options.radio_optimize_for_arabic_down()
                                                              : ui.more_options.radio_optimize_for_kurdish_down();
  } else if (name == "interact_all_apps" || name == "interact_with_specific_apps") {
    (flag_argument(value) == (name == "interact_all_apps")) ? ui.more_options.radio_all_apps_left_down()
                                                            : ui.more_options.radio_specific_apps_left_down();
  } else if (name == "auto_line_break_spinbox_value" || name == "auto_line_break_spinbox") {
    const std::string text = utf8_text(value);
    // An open dialog receives the raw text as typed; with it closed, the text is converted to a
    // line length and stored directly.
    if (ui.is_open(DialogKind::auto_line_break)) {
      ui.auto_line_break.set_spinbox(text);
    } else {
      st.auto_line_break_spinbox_value.set(line_length_from_text(text));
    }
  } else if (name == "textpic_size" || name == "font_size_spinbox") {
    if (ui.is_open(DialogKind::more_options))
      ui.more_options.set_font_size_spinbox(utf8_text(value));
    else
      st.textpic_size = int_argument(value, "value");
  } else if (set_field(name, value)) {
  } else if (name == "debug_mode_var") {
    ui.menus.debug_mode_var = flag_argument(value) ? 1 : 0;
  } else if (name == "special_characters_entry") {
    needs_open(DialogKind::more_options);
    ui.more_options.set_special_characters_entry(text_argument(value));
  } else if (name == "font_combobox") {
    needs_open(DialogKind::more_options);
    ui.more_options.set_font_combobox(utf8_text(value));
  } else if (name == "resolution_combobox") {
    needs_open(DialogKind::more_options);
    ui.more_options.set_resolution_combobox(combo_index(value, {"Screen (96 DPI)", "Print (300 DPI)"}));
  } else if (name == "background_combobox") {
    needs_open(DialogKind::more_options);
    ui.more_options.set_background_combobox(combo_index(value, {"Transparent", "White"}));
  } else if (name == "alignment_combobox") {
    needs_open(DialogKind::more_options);
    ui.more_options.set_alignment_combobox(combo_index(value, {"Left", "Center", "Right"}));
  } else if (name == "apps_list_selection") {
    needs_open(DialogKind::apps_list);
    if (value == "none") {
      ui.apps_list.set_selection(std::nullopt);
    } else {
      const int row = int_argument(value, "row");
      // Rows count from zero, so three rows accept 0 to 2, and an empty list accepts only "none".
      // Testing the sign first keeps a negative number out of the unsigned cast.
      if (row < 0 || static_cast<std::size_t>(row) >= ui.widgets().apps_list_rows.size())
        throw ScriptError("no such row: " + std::string(value));
      ui.apps_list.set_selection(static_cast<std::size_t>(row));
    }
  } else if (name == "insert_entry") {
    needs_open(DialogKind::insert);
    // The insert dialog's entry is set through apps_list, although the dialog that must be open is
    // the insert one.
    ui.apps_list.set_insert_entry(utf8_text(value));
  } else {
    throw ScriptError("unknown setting or widget '" + std::string(name) + "'");
  }
}

}  // namespace mirvane::sim
