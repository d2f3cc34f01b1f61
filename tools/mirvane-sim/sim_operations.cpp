// The operation table of `call`: the names users already script, each mapped to the control
// or handler it stands for.
#include "sim_arguments.h"
#include "settings/setting_table.h"
#include "sim_runner.h"

namespace mirvane::sim {

// Lets a script work the program's controls by name. build_calls, run by the constructor, fills a
// table in which a name leads to a function and, for some, to the dialog that must be open. call
// splits the line, looks the name up, checks that dialog and runs the function on the rest.
// Entries press a simulated control, run an engine operation as a hotkey handler or call the
// interface directly. An unknown name, a closed dialog or a missing tray entry throws a
// ScriptError, which stops the script.
void ScriptRunner::tray_entry(const char* label) {
  if (!s_.tray_icon.choose(label)) throw ScriptError(std::string("the tray has no entry '") + label + "'");
}

// The operation goes through the hook's handler path and is not called directly on the script's
// thread of control. Settling afterwards lets its effects land before the next line.
void ScriptRunner::as_hotkey(void (TypingEngine::*op)()) {
  s_.desktop.hook().run_as_handler([this, op] { (app_.engine.*op)(); });
  s_.desktop.settle();
}

void ScriptRunner::build_calls() {
  UserInterface& ui = app_.ui;
  auto plain = [](std::function<void()> f, std::optional<DialogKind> open = std::nullopt) {
    return Call{open, [f = std::move(f)](std::string_view arg) {
                  no_argument(arg);
                  f();
                }};
  };
  auto tray = [this, plain](const char* label) { return plain([this, label] { tray_entry(label); }); };
  const auto more = DialogKind::more_options;

  calls_["start_stop_thread"] = plain([this] { s_.main_window.press_button(); });
  calls_["exit"] = plain([this] { app_.exit(); });
  calls_["special_enter"] = plain([this] { as_hotkey(&TypingEngine::special_enter); });
  calls_["special_delete"] = plain([this] { as_hotkey(&TypingEngine::special_delete); });
  calls_["select_all"] = plain([this] { as_hotkey(&TypingEngine::select_all); });

  calls_["hide"] = plain([&ui] { ui.menus.hide_window(); });
  calls_["hide_or_show_window"] = tray("Show/Hide");
  // What the Options menu's entry does once its live flag has flipped: change_<live flag>.
  for (const Setting& setting : settings_table())
    if (setting.options_menu && setting.options_move_tray)
      calls_[std::string("change_") + setting.live_name] = plain([&ui, &setting] { ui.menus.options_changed(setting); });
  calls_["change_fix_after_numbers_trayicon"] = tray("Fix numbers");
  calls_["change_fix_after_special_characters_trayicon"] = tray("Fix special characters");
  calls_["change_fix_after_non_right_to_left_language_trayicon"] = tray("Fix non right-to-left language");
  calls_["change_always_on_top_trayicon"] = tray("Always on top");
  calls_["auto_line_break_copy_paste_trayicon"] = tray("Auto line break (Copy/Paste)");
  calls_["toggle_debug_mode"] = tray("Debug Mode");
  calls_["_toggle_debug_mode_menu"] = plain([&ui] { ui.menus.apply_debug_mode_menu(); });

  calls_["more_options_menu"] = plain([&ui] { ui.more_options.open(); });
  calls_["more_options_exit"] = plain([&ui] { ui.more_options.close(); }, more);
  calls_["reset_more_options"] = plain([&ui] { ui.more_options.reset_and_save(); }, more);
  calls_["radio_optimize_for_arabic_down"] = plain([&ui] { ui.more_options.radio_optimize_for_arabic_down(); }, more);
  calls_["radio_optimize_for_kurdish_down"] = plain([&ui] { ui.more_options.radio_optimize_for_kurdish_down(); }, more);
  calls_["radio_all_apps_left_down"] = plain([&ui] { ui.more_options.radio_all_apps_left_down(); }, more);
  calls_["radio_specific_apps_left_down"] = plain([&ui] { ui.more_options.radio_specific_apps_left_down(); }, more);

  calls_["apps_list_menu"] = plain([&ui] { ui.apps_list.open(); }, more);
  calls_["NewItem"] = plain([&ui] { ui.apps_list.open_insert_dialog(); }, DialogKind::apps_list);
  calls_["new_item_ok_function"] = plain([&ui] { ui.apps_list.add_inserted_row(); }, DialogKind::insert);
  calls_["new_item_cancel"] = plain([&ui] { ui.apps_list.cancel_insert(); }, DialogKind::insert);
  calls_["OnDelete"] = plain([&ui] { ui.apps_list.delete_selected_row(); }, DialogKind::apps_list);
  calls_["apps_list_window_exit"] = plain([&ui] { ui.apps_list.close(); }, DialogKind::apps_list);

  calls_["auto_line_break_menu"] = plain([&ui] { ui.auto_line_break.open_if_on(); });
  calls_["auto_line_break_ok"] = plain([&ui] { ui.auto_line_break.save_and_close(); }, DialogKind::auto_line_break);
  calls_["auto_line_break_exit"] = plain([&ui] { ui.auto_line_break.close(); }, DialogKind::auto_line_break);

  calls_["about_menu"] = plain([&ui] { ui.about.open(); });
  calls_["about_window_exit"] = plain([&ui] { ui.about.close(); }, DialogKind::about);
  calls_["callback"] = Call{std::nullopt, [&ui](std::string_view url) {
                              if (url.empty()) throw ScriptError("callback takes an address");
                              ui.about.open_web_address(std::string(url));
                            }};
}

void ScriptRunner::call(std::string_view rest) {
  const std::size_t space = rest.find(' ');
  const std::string name(rest.substr(0, space));
  const std::string_view arg = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  // Looked up with find, since indexing the table would add an empty entry for an unknown name.
  const auto it = calls_.find(name);
  if (it == calls_.end()) throw ScriptError("unknown operation '" + name + "'");
  // Checked before the function sees its argument, so with the dialog closed this is the error
  // reported even if the argument is wrong too.
  if (it->second.needs_open && !app_.ui.is_open(*it->second.needs_open))
    throw ScriptError("the " + std::string(dialog_name(*it->second.needs_open)) + " dialog is not open");
  it->second.run(arg);
}

}  // namespace mirvane::sim
