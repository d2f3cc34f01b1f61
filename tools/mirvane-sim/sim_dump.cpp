// `dump`: every setting (from the settings table), tray flag, dialog open flag and engine flag,
// the window, the tray and the open dialogs' widgets, as one JSON line.
#include <type_traits>
#include <variant>

#include "settings/setting_table.h"
#include "sim_arguments.h"
#include "sim_runner.h"

namespace mirvane::sim {
namespace {

using json = nlohmann::ordered_json;

// Collects the state of the program and the simulated desktop into the JSON object that `dump`
// prints. The object keeps insertion order, so the order of the assignments is the order of the
// output. dump reads the settings, flags, engine, layouts, window and tray, and calls widgets_json
// for the dialogs. The top-level keys are written whether or not a dialog is open, while a
// widget's key appears only while its dialog is. The values are read one after another and not
// under a common lock, so they need not belong to a single moment.
json layout_json(const std::optional<std::string>& id) { return id ? json(*id) : json(); }

}  // namespace

ScriptRunner::json ScriptRunner::dump() const {
  const Settings& st = app_.settings;
  const TrayFlags& t = app_.tray_flags;
  const UserInterface& ui = app_.ui;
  json d;
  for (const NamedField& f : setting_fields()) {
    std::visit(
        [&](auto field) {
          using F = decltype(field);
          if constexpr (std::is_same_v<F, LengthField>) {
            const auto length = (st.*field).get();
            d[f.name] = length->is_text ? json(length->text) : json(length->number);
          } else if constexpr (std::is_same_v<F, TextField>) {
            d[f.name] = *(st.*field).get();
          } else {
            d[f.name] = (st.*field).load();
          }
        },
        f.field);
  }

  for (const Setting& s : settings_table())
    if (s.tray) d[s.tray_name] = (t.*s.tray).load();

  d["more_options_window_open"] = ui.is_open(DialogKind::more_options);
  d["apps_list_window_open"] = ui.is_open(DialogKind::apps_list);
  d["new_item_window_open"] = ui.is_open(DialogKind::insert);
  d["auto_line_break_window_open"] = ui.is_open(DialogKind::auto_line_break);
  d["about_window_open"] = ui.is_open(DialogKind::about);
  d["debug_mode_var"] = ui.menus.debug_mode_var.load();

  const TypingSnapshot engine = app_.engine.snapshot();
  d["running_status"] = engine.running_status;
  d["to_interact"] = engine.to_interact;
  d["remap_keys_status"] = engine.remap_keys_status;
  d["buffer"] = utf8(engine.state.buffer);
  d["current_keyboard_layout"] = layout_json(*app_.layouts.current_keyboard_layout.get());
  d["startup_keyboard_layout"] = layout_json(app_.layouts.startup_keyboard_layout);
  const Watchdog::Titles titles = app_.watchdog.titles();
  d["active_window_name"] = titles.active_window_name;
  d["last_active_window"] = titles.last_active_window;
  d["exit_app"] = app_.exit_app.load();

  const SimMainWindow::State w = s_.main_window.state();
  d["main_window"] = {{"topmost", w.topmost},   {"minimized", w.minimized},  {"position", json::array({w.x, w.y})},
                      {"status", w.status_text}, {"button", w.button_on ? "on" : "off"}};
  const SimTrayIcon::State tray = s_.tray_icon.state();
  json checks = json::object();
  for (const auto& [label, on] : tray.checks) checks[label] = on;
  d["tray_icon"] = {{"running", tray.running}, {"image", tray.image}, {"title", tray.title}, {"checks", checks}};
  json grabs = json::array();
  for (const DialogKind kind : ui.grabs()) grabs.push_back(dialog_name(kind));
  d["grab"] = grabs;
  d["widgets"] = widgets_json();
  json boxes = json::array();
  for (const SimMessageBoxes::Shown& box : s_.desktop.message_boxes().shown())
    boxes.push_back({{"kind", box.error ? "error" : "info"}, {"title", box.title}, {"text", box.text}});
  d["message_boxes"] = boxes;
  d["browser"] = s_.desktop.browser().opened();
  return d;
}

// Begins with an empty object, so the result is {} when no dialog is open. Each block tests its
// own dialog, and several can contribute at once, for example More options with the apps list
// opened from it.
ScriptRunner::json ScriptRunner::widgets_json() const {
  const UserInterface& ui = app_.ui;
  const DialogWidgets& w = ui.widgets();
  json j = json::object();
  if (ui.is_open(DialogKind::more_options)) {
    j["special_characters_entry"] = utf8(w.special_characters_entry);
    j["font_combobox"] = w.font_combobox;
    j["font_size_spinbox"] = w.font_size_spinbox;
    static const char* const kResolutions[] = {"Screen (96 DPI)", "Print (300 DPI)"};
    static const char* const kBackgrounds[] = {"Transparent", "White"};
    static const char* const kAlignments[] = {"Left", "Center", "Right"};
    // Any index other than 0, even a negative one, gives the second name, so the two-entry arrays
    // are never read out of bounds.
    j["resolution_combobox"] = kResolutions[w.resolution_combobox == 0 ? 0 : 1];
    j["background_combobox"] = kBackgrounds[w.background_combobox == 0 ? 0 : 1];
    // With three names the index is checked instead: 1 gives Center, while -1 or 3 gives null.
    j["alignment_combobox"] =
        w.alignment_combobox >= 0 && w.alignment_combobox <= 2 ? json(kAlignments[w.alignment_combobox]) : json();
    j["apps_list_button_enabled"] = w.apps_list_button_enabled;
  }
  if (ui.is_open(DialogKind::apps_list)) {
    j["apps_list_rows"] = w.apps_list_rows;
    // Null stands for no selected row, which keeps it apart from row 0.
    j["apps_list_selection"] = w.apps_list_selection ? json(*w.apps_list_selection) : json();
  }
  if (ui.is_open(DialogKind::insert)) j["insert_entry"] = w.insert_entry;
  if (ui.is_open(DialogKind::auto_line_break)) j["auto_line_break_spinbox"] = w.auto_line_break_spinbox;
  if (ui.is_open(DialogKind::about)) j["about_links"] = w.about_links;
  return j;
}

}  // namespace mirvane::sim
