/*
 * Plays a text script against a simulated desktop on which the real application runs. mirvane_sim
 * turns the command line into options and picks the script's stream; run_sim_script starts the
 * program and, inside its callback, feeds lines to a ScriptRunner. The runner splits each line
 * into a command and its argument, drives the desktop, the user interface or the settings, and
 * prints JSON for show and dump. Output lines and trace lines share one mutex. A bad line throws,
 * which ends the script with status 2, but the desktop is still stopped before the program is torn
 * down.
 */
#include "sim_script.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/program.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_trace.h"
#include "text/utf.h"
#include "ui/decimal_number.h"

namespace mirvane {

// The arguments are matched by position, so their order has to follow PlatformServices. The one
// simulated clipboard fills two neighbouring slots, so both roles work on the same contents.
PlatformServices SimSession::services() {
  return PlatformServices{desktop.hook(),       desktop.macro_sender(), desktop.mouse(),         desktop.clipboard(),
                          desktop.clipboard(),  desktop.desktop(),      desktop.renderer(),      desktop.processes(),
                          desktop.message_boxes(), desktop.browser(),   desktop.clock(),         main_window,
                          tray_icon,            dialogs};
}

// Works on code points, not bytes, so an escape can stand next to any non-ASCII text. Returns
// nullopt for a backslash at the end, an unknown escape letter, too few hex digits or a value
// above 0x10FFFF; text decoded up to that point is dropped.
std::optional<std::u32string> unescape_text(std::string_view text) {
  const std::u32string in = utf8_to_u32(text);
  std::u32string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != U'\\') {
      out.push_back(in[i]);
      continue;
    }
    // Steps from the backslash to the letter after it. From here on i is a valid index, which
    // keeps the subtraction in the digit count below from wrapping.
    if (++i >= in.size()) return std::nullopt;
    switch (in[i]) {
      case U'n': out.push_back(U'\n'); break;
      case U't': out.push_back(U'\t'); break;
      case U'\\': out.push_back(U'\\'); break;
      case U'u':
      case U'U': {
        const std::size_t digits = in[i] == U'u' ? 4 : 8;
        if (in.size() - i - 1 < digits) return std::nullopt;
        char32_t value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
          const char32_t c = in[i + k];
          int d = -1;
          if (c >= U'0' && c <= U'9') d = static_cast<int>(c - U'0');
          if (c >= U'a' && c <= U'f') d = static_cast<int>(c - U'a' + 10);
          if (c >= U'A' && c <= U'F') d = static_cast<int>(c - U'A' + 10);
          if (d < 0) return std::nullopt;
          // Eight hex digits fill 32 bits exactly, so the value can't overflow before the range
          // check after the loop.
          value = value * 16 + static_cast<char32_t>(d);
        }
        if (value > 0x10FFFF) return std::nullopt;
        out.push_back(value);
        i += digits;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

namespace {

using json = nlohmann::ordered_json;

// Signals a mistake in the script itself. It derives from runtime_error, not from
// invalid_argument, and key() relies on that difference.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string utf8(std::u32string_view text) { return output_utf8(text); }

// Raises an error for a bad escape instead of passing on part of the text, so callers get fully
// decoded text or nothing at all.
std::u32string text_argument(std::string_view raw) {
  const std::optional<std::u32string> text = unescape_text(raw);
  if (!text) throw ScriptError("bad escape in text '" + std::string(raw) + "'");
  return *text;
}

// The what text opens the error message: "tick x" reports "tick count is not a whole number: 'x'".
// Range checks are left to the callers, since wait accepts 0 and tick does not.
int int_argument(std::string_view raw, const char* what) {
  const std::optional<int> value = parse_decimal_int(raw);
  if (!value) throw ScriptError(std::string(what) + " is not a whole number: '" + std::string(raw) + "'");
  return *value;
}

// The match is exact and case-sensitive: "True", "yes" and an empty value are errors, not false.
bool flag_argument(std::string_view raw) {
  if (raw == "1" || raw == "true") return true;
  if (raw == "0" || raw == "false") return false;
  throw ScriptError("not a flag (0 or 1): '" + std::string(raw) + "'");
}

// The key names the simulated user can press.
bool valid_key_name(std::string_view name) {
  static const char* const kWords[] = {"enter", "space", "backspace", "delete", "home", "end", "left", "right",
                                       "up",    "down",  "tab",       "shift",  "ctrl", "alt", "esc"};
  for (const char* word : kWords)
    if (name == word) return true;
  // Covers f1 to f12. "f13" fails the range and then also the single-character test below, while a
  // plain "f" is too short for this branch and is accepted below as a letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const std::optional<int> n = parse_decimal_int(name.substr(1));
    if (n && *n >= 1 && *n <= 12) return true;
  }
  // Counts code points, so a letter that takes several bytes in UTF-8 is still one key. The one
  // two-character name allowed is lam followed by alef, the pair that a single key types on Arabic
  // keyboards.
  const std::u32string chars = utf8_to_u32(name);
  return chars.size() == 1 || chars == U"\u0644\u0627";
}

// "0x40d" as a layout value; nullopt for anything else.
std::optional<std::uintptr_t> parse_layout(std::string_view arg) {
  std::uintptr_t value = 0;
  // At least one digit must follow the prefix, so "0x" alone is refused.
  if (arg.size() < 3 || arg.substr(0, 2) != "0x") return std::nullopt;
  // from_chars does not accept a "0x" prefix in base 16, which is why parsing starts two
  // characters in. "0x40d" gives 1037.
  const auto [end, error] = std::from_chars(arg.data() + 2, arg.data() + arg.size(), value, 16);
  // The end test rejects trailing characters, as in "0x40dz", and the error test rejects a number
  // too large for uintptr_t.
  if (error != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  return value;
}

// A missing layout becomes JSON null, so the key stays in the dump and can't be mistaken for an
// empty name.
json layout_json(const std::optional<std::string>& id) { return id ? json(*id) : json(); }

// Holds references to the session, the application and the output, so all of them must outlive it.
// The entries in calls_ capture this and the application's ui, so a copy of a runner would still
// act through the one it was copied from.
class ScriptRunner {
 public:
  // The table is built in the body because its entries need app_, which the initializer list has
  // bound by then.
  ScriptRunner(SimSession& session, Application& app, std::ostream& out, std::mutex& out_mutex)
      : s_(session), app_(app), out_(out), out_mutex_(out_mutex) {
    build_calls();
  }

  // false: the program has ended (exit or restart) and the script stops.
  bool run_line(std::string_view line) {
    // Splits at the first space only and keeps the remainder as it is. "type  a" with two spaces
    // leaves " a", so the second space is typed too.
    const std::size_t space = line.find(' ');
    const std::string_view command = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (command == "window") {
      s_.desktop.window(utf8_text(rest));
    } else if (command == "layout") {
      layout(rest);
    } else if (command == "tick") {
      // A bare "tick" means one tick.
      tick(rest.empty() ? 1 : int_argument(rest, "tick count"));
    } else if (command == "type") {
      type(rest);
    } else if (command == "key") {
      key(rest);
    } else if (command == "click") {
      // Checked before the click, so a line with a stray argument has no effect on the desktop.
      no_argument(rest);
      s_.desktop.click();
      s_.desktop.settle();
    } else if (command == "copy") {
      // The text is unescaped as UTF-32 and then handed over as UTF-16, so "copy a\nb" puts a real
      // line break between the letters.
      s_.desktop.copy(u32_to_utf16(text_argument(rest)));
    } else if (command == "wait") {
      // This moves the simulated clock, not real time. Zero is allowed; a negative duration is
      // refused before the clock is touched.
      const int ms = int_argument(rest, "wait");
      if (ms < 0) throw ScriptError("wait takes a duration of zero or more milliseconds");
      s_.desktop.advance(Clock::Millis(ms));
    } else if (command == "call") {
      call(rest);
    } else if (command == "set") {
      // Only the first space separates, so a value may hold spaces: "set resolution_combobox Print
      // (300 DPI)" passes "Print (300 DPI)". To set an empty value, keep the space after the name;
      // without it the line is an error.
      const std::size_t sep = rest.find(' ');
      if (sep == std::string_view::npos) throw ScriptError("set takes a name and a value");
      set(rest.substr(0, sep), rest.substr(sep + 1));
    } else if (command == "show") {
      no_argument(rest);
      print(s_.desktop.show_json());
    } else if (command == "dump") {
      no_argument(rest);
      print(json_line(dump()));
    } else {
      throw ScriptError("unknown command '" + std::string(command) + "'");
    }
    // Evaluated after the command has run, so the line that makes the program exit or restart
    // already returns false.
    return !ended();
  }

  // The program can end in two ways: the application reports that it has exited, or the desktop
  // reports that it was replaced by a restart. Loops that press keys or count ticks ask this
  // between steps.
  bool ended() const { return app_.exited() || s_.desktop.replaced(); }

  void print(const std::string& line) {
    // The trace listener in run_sim_script takes the same mutex, so a trace line can't land in the
    // middle of this one. The mutex is not recursive: calling print while holding it would
    // deadlock.
    std::lock_guard lock(out_mutex_);
    out_ << line << '\n';
    out_.flush();
  }

 private:
  // Commands and operations without a parameter call this first, so leftover text is reported and
  // not silently dropped.
  static void no_argument(std::string_view rest) {
    if (!rest.empty()) throw ScriptError("unexpected argument '" + std::string(rest) + "'");
  }
  // Goes through UTF-32 and back so that escapes work in plain UTF-8 values as well.
  static std::string utf8_text(std::string_view raw) { return u32_to_utf8(text_argument(raw)); }

  void layout(std::string_view arg) {
    // "none" is passed on as nullopt and is handled before parsing, because parse_layout would
    // refuse the word.
    if (arg == "none") {
      s_.desktop.layout(std::nullopt);
      return;
    }
    const std::optional<std::uintptr_t> value = parse_layout(arg);
    if (!value) throw ScriptError("layout takes an id such as 0x40d, or none: '" + std::string(arg) + "'");
    s_.desktop.layout(*value);
  }

  // Each tick as the loop makes it: half a second after the previous one, only while running.
  void tick(int count) {
    if (count < 1) throw ScriptError("tick takes a count of 1 or more");
    // The end is tested before each round because a tick can itself bring the program to an end;
    // the remaining count is then dropped.
    for (int i = 0; i < count && !ended(); ++i) {
      // While stopped there is no tick to wait for, so just the clock moves, by one pause per
      // round: "tick 4" still covers four pauses.
      if (!app_.engine.running_status.load()) {
        s_.desktop.advance(Watchdog::kPause);
        continue;
      }
      // The counter has to be read before the desktop runs. Read afterwards, it could already
      // include the awaited tick, and the wait would be for one more.
      const long before = app_.watchdog.ticks_done();
      // Waits until the counter passes the noted value. A restart also ends the wait, and three
      // pauses bound it, so a tick that doesn't come can't hold the script forever.
      s_.desktop.run_until([&] { return app_.watchdog.ticks_done() > before || s_.desktop.replaced(); },
                           Watchdog::kPause * 3);
    }
  }

  // "type TEXT" lets each key's corrections land before the next key; "type --every MS TEXT"
  // presses one key every MS of virtual time whatever is still pending, as a fast typist does.
  void type(std::string_view rest) {
    std::optional<Clock::Millis> every;
    if (rest.starts_with("--every ")) {
      rest.remove_prefix(8);
      // For "--every 50 abc" the prefix is gone, the space is at 2, the interval is 50, and
      // removing three characters leaves "abc".
      const std::size_t space = rest.find(' ');
      const int ms = int_argument(rest.substr(0, space), "type interval");
      // The missing space must be caught here: npos + 1 wraps to 0, and the number would then stay
      // in the text to be typed.
      if (ms < 1 || space == std::string_view::npos) throw ScriptError("type --every takes MS (1 or more) and a text");
      every = Clock::Millis(ms);
      rest.remove_prefix(space + 1);
    }
    // The whole text is decoded before the first key goes down, so a bad escape late in the text
    // presses nothing.
    for (const char32_t c : text_argument(rest)) {
      // A key can end the program, for instance through a shortcut, and the rest of the text must
      // not be typed after that.
      if (ended()) return;
      s_.desktop.hook().user_key_down(key_for_char(c));
      // With an interval, time moves by a fixed step, so three letters at 50 take 150 ms whatever
      // the program is doing. Without one, the desktop settles after each key.
      if (every) s_.desktop.advance(*every);
      else s_.desktop.settle();
    }
    // Lets work still pending after the last paced key finish before the next script line runs.
    if (every) s_.desktop.settle();
  }

  // Checks the combination completely before pressing anything. The split result serves the check
  // alone; the desktop receives the original combination.
  void key(std::string_view combo) {
    try {
      const auto [mods, last] = parse_combo(combo);
      // This ScriptError passes the handler below untouched, since that one catches
      // invalid_argument. The handler turns a parse_combo failure into an error that quotes the
      // combination.
      if (!valid_key_name(last)) throw ScriptError("unknown key '" + std::string(combo) + "'");
    } catch (const std::invalid_argument&) {
      throw ScriptError("bad key combination '" + std::string(combo) + "'");
    }
    s_.desktop.key(combo);
    s_.desktop.settle();
  }

  // --- call ------------------------------------------------------------------------------------

  struct Call {
    // Empty means the operation may run whichever dialogs are open.
    std::optional<DialogKind> needs_open;
    // Receives the text after the operation's name, empty when there is none.
    std::function<void(std::string_view)> run;
  };

  // Picks the entry by its label, so a label that doesn't match the tray menu becomes a script
  // error instead of a call with no effect. The table keeps the bare pointer, so pass string
  // literals.
  void tray_entry(const char* label) {
    if (!s_.tray_icon.choose(label)) throw ScriptError(std::string("the tray has no entry '") + label + "'");
  }

  // Runs the engine method through the hook as a handler, the way a hotkey reaches it, instead of
  // calling it directly from the script. op is captured by value, so the lambda doesn't depend on
  // this function's parameter. The settle then lets the results land before the next line.
  void as_hotkey(void (TypingEngine::*op)()) {
    s_.desktop.hook().run_as_handler([this, op] { (app_.engine.*op)(); });
    s_.desktop.settle();
  }

  // Fills the table once, from the constructor. Operations go through the controls a user would
  // touch where there is one, such as the main window's button or a tray entry, and otherwise call
  // the matching interface method. An entry's second argument names the dialog that has to be
  // open.
  void build_calls() {
    UserInterface& ui = app_.ui;
    // Wraps an action that takes no parameter: the stored function rejects leftover text first and
    // then runs it.
    auto plain = [](std::function<void()> f, std::optional<DialogKind> open = std::nullopt) {
      return Call{open, [f = std::move(f)](std::string_view arg) {
                    no_argument(arg);
                    f();
                  }};
    };
    // Adds the tray lookup on top of plain, which is copied into this lambda. The label is looked
    // up when the operation runs, not while the table is being built.
    auto tray = [this, plain](const char* label) { return plain([this, label] { tray_entry(label); }); };
    const auto more = DialogKind::more_options;

    calls_["start_stop_thread"] = plain([this] { s_.main_window.press_button(); });
    calls_["exit"] = plain([this] { app_.exit(); });
    calls_["special_enter"] = plain([this] { as_hotkey(&TypingEngine::special_enter); });
    calls_["special_delete"] = plain([this] { as_hotkey(&TypingEngine::special_delete); });
    calls_["select_all"] = plain([this] { as_hotkey(&TypingEngine::select_all); });

    calls_["hide"] = plain([&ui] { ui.menus.hide_window(); });
    // Chosen by label from the tray menu, while the entry above calls the menu code directly. The
    // two routes are kept apart, so "change_always_on_top" and "change_always_on_top_trayicon"
    // each exercise their own path.
    calls_["hide_or_show_window"] = tray("Show/Hide");
    calls_["change_always_on_top"] = plain([&ui] { ui.menus.change_always_on_top(); });
    calls_["change_interact_with_numbers_continuous_writing"] =
        plain([&ui] { ui.menus.change_interact_with_numbers_continuous_writing(); });
    calls_["change_interact_with_special_characters_continuous_writing"] =
        plain([&ui] { ui.menus.change_interact_with_special_characters_continuous_writing(); });
    calls_["change_interact_with_non_right_to_left_language_continuous_writing"] =
        plain([&ui] { ui.menus.change_interact_with_non_right_to_left_language_continuous_writing(); });
    calls_["change_fix_after_numbers_trayicon"] = tray("Fix numbers");
    calls_["change_fix_after_special_characters_trayicon"] = tray("Fix special characters");
    calls_["change_fix_after_non_right_to_left_language_trayicon"] = tray("Fix non right-to-left language");
    calls_["change_always_on_top_trayicon"] = tray("Always on top");
    calls_["auto_line_break_copy_paste_trayicon"] = tray("Auto line break (Copy/Paste)");
    calls_["toggle_debug_mode"] = tray("Debug Mode");
    calls_["_toggle_debug_mode_menu"] = plain([&ui] { ui.menus.apply_debug_mode_menu(); });

    // Opening has no precondition, but closing, resetting and the radio buttons below need the
    // dialog open.
    calls_["more_options_menu"] = plain([&ui] { ui.more_options.open(); });
    calls_["more_options_exit"] = plain([&ui] { ui.more_options.close(); }, more);
    calls_["reset_more_options"] = plain([&ui] { ui.more_options.reset_and_save(); }, more);
    calls_["radio_optimize_for_arabic_down"] = plain([&ui] { ui.more_options.radio_optimize_for_arabic_down(); }, more);
    calls_["radio_optimize_for_kurdish_down"] = plain([&ui] { ui.more_options.radio_optimize_for_kurdish_down(); }, more);
    calls_["radio_all_apps_left_down"] = plain([&ui] { ui.more_options.radio_all_apps_left_down(); }, more);
    calls_["radio_specific_apps_left_down"] = plain([&ui] { ui.more_options.radio_specific_apps_left_down(); }, more);

    // The guards form a chain. To add an app, a script calls more_options_menu, apps_list_menu and
    // NewItem, sets insert_entry, then calls new_item_ok_function; skipping a step stops with the
    // name of the dialog that isn't open.
    calls_["apps_list_menu"] = plain([&ui] { ui.apps_list.open(); }, more);
    calls_["NewItem"] = plain([&ui] { ui.apps_list.open_insert_dialog(); }, DialogKind::apps_list);
    calls_["new_item_ok_function"] = plain([&ui] { ui.apps_list.add_inserted_row(); }, DialogKind::insert);
    calls_["new_item_cancel"] = plain([&ui] { ui.apps_list.cancel_insert(); }, DialogKind::insert);
    calls_["OnDelete"] = plain([&ui] { ui.apps_list.delete_selected_row(); }, DialogKind::apps_list);
    calls_["apps_list_window_exit"] = plain([&ui] { ui.apps_list.close(); }, DialogKind::apps_list);

    // Not guarded, because open_if_on makes its own decision; a later auto_line_break_ok fails if
    // the dialog did not open.
    calls_["auto_line_break_menu"] = plain([&ui] { ui.auto_line_break.open_if_on(); });
    calls_["auto_line_break_ok"] = plain([&ui] { ui.auto_line_break.save_and_close(); }, DialogKind::auto_line_break);
    calls_["auto_line_break_exit"] = plain([&ui] { ui.auto_line_break.close(); }, DialogKind::auto_line_break);

    calls_["about_menu"] = plain([&ui] { ui.about.open(); });
    calls_["about_window_exit"] = plain([&ui] { ui.about.close(); }, DialogKind::about);
    // Built without plain because it is the one operation that takes an argument. It demands a
    // non-empty address and copies the view into a string for the call.
    calls_["callback"] = Call{std::nullopt, [&ui](std::string_view url) {
                                if (url.empty()) throw ScriptError("callback takes an address");
                                ui.about.open_web_address(std::string(url));
                              }};
  }

  // Looks the name up exactly as written, including case, and checks the dialog before running, so
  // a refused operation changes nothing.
  void call(std::string_view rest) {
    const std::size_t space = rest.find(' ');
    const std::string name(rest.substr(0, space));
    const std::string_view arg = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    const auto it = calls_.find(name);
    if (it == calls_.end()) throw ScriptError("unknown operation '" + name + "'");
    if (it->second.needs_open && !app_.ui.is_open(*it->second.needs_open))
      throw ScriptError("the " + std::string(dialog_name(*it->second.needs_open)) + " dialog is not open");
    it->second.run(arg);
  }

  // --- set -------------------------------------------------------------------------------------

  void needs_open(DialogKind kind) {
    // Same rule and wording as in call(), used for widgets that exist for a script only while
    // their dialog is showing.
    if (!app_.ui.is_open(kind)) throw ScriptError("the " + std::string(dialog_name(kind)) + " dialog is not open");
  }

  // Accepts either the label shown or its zero-based index. For {"Left", "Center", "Right"}, both
  // "Center" and "1" give 1, while "3" is an error. Labels are compared first.
  static int combo_index(std::string_view value, std::initializer_list<const char*> labels) {
    int index = 0;
    for (const char* label : labels) {
      if (value == label) return index;
      ++index;
    }
    const std::optional<int> n = parse_decimal_int(value);
    // Guarantees a result from 0 to the number of labels minus one, so callers need no check of
    // their own.
    if (!n || *n < 0 || *n >= static_cast<int>(labels.size()))
      throw ScriptError("not an entry of the combo box: '" + std::string(value) + "'");
    return *n;
  }

  // Finds the target by name and converts the value to its type. Plain settings are written
  // directly, without opening a dialog; widget names act on an open dialog. Some names serve both
  // and choose by whether the dialog is open.
  void set(std::string_view name, std::string_view value) {
    Settings& st = app_.settings;
    UserInterface& ui = app_.ui;
    // The value is parsed before the assignment, so a bad number throws and leaves the field as it
    // was. There is no range check: "set textpic_align 7" stores 7.
    auto set_int = [&](std::atomic<int>& field) { field = int_argument(value, "value"); };
    auto set_bool = [&](std::atomic<bool>& field) { field = flag_argument(value); };

    // Radio buttons: choosing one sets its own setting to 1 and its partner's to 0.
    if (name == "optimize_for_arabic" || name == "optimize_for_kurdish") {
      (flag_argument(value) == (name == "optimize_for_arabic")) ? ui.more_options.radio_optimize_for_arabic_down()
                                                                : ui.more_options.radio_optimize_for_kurdish_down();
    } else if (name == "interact_all_apps" || name == "interact_with_specific_apps") {
      (flag_argument(value) == (name == "interact_all_apps")) ? ui.more_options.radio_all_apps_left_down()
                                                              : ui.more_options.radio_specific_apps_left_down();
    } else if (name == "auto_line_break_spinbox_value" || name == "auto_line_break_spinbox") {
      const std::string text = utf8_text(value);
      // With the dialog open the text goes into its spinbox, as if typed there, and this code
      // leaves the setting alone. With it closed, the text is converted and stored in the setting
      // at once.
      if (ui.is_open(DialogKind::auto_line_break)) {
        ui.auto_line_break.set_spinbox(text);
      } else {
        st.auto_line_break_spinbox_value.set(line_length_from_text(text));
      }
    } else if (name == "textpic_size" || name == "font_size_spinbox") {
      // The open dialog takes any text as a user could type it, while the direct route below
      // insists on a whole number.
      if (ui.is_open(DialogKind::more_options))
        ui.more_options.set_font_size_spinbox(utf8_text(value));
      else
        set_int(st.textpic_size);
    } else if (name == "textpic_font") {
      st.textpic_font.set(utf8_text(value));
    } else if (name == "reshaper_config_file_dir") {
      st.reshaper_config_file_dir.set(utf8_text(value));
    } else if (name == "website_base_address") {
      st.website_base_address.set(utf8_text(value));
    } else if (name == "tashkeel_in_continuous_writing") {
      set_int(st.tashkeel_in_continuous_writing);
    } else if (name == "tashkeel_in_copy_paste") {
      set_int(st.tashkeel_in_copy_paste);
    } else if (name == "textpic_enabled") {
      set_int(st.textpic_enabled);
    } else if (name == "textpic_dpi") {
      set_int(st.textpic_dpi);
    } else if (name == "textpic_bg_transparent") {
      set_int(st.textpic_bg_transparent);
    } else if (name == "textpic_align") {
      set_int(st.textpic_align);
    } else if (name == "start_in_running_mode") {
      set_int(st.start_in_running_mode);
    } else if (name == "start_minimized") {
      set_int(st.start_minimized);
    } else if (name == "always_on_top") {
      set_bool(st.always_on_top);
    } else if (name == "interact_with_numbers_continuous_writing") {
      set_bool(st.interact_with_numbers_continuous_writing);
    } else if (name == "interact_with_special_characters_continuous_writing") {
      set_bool(st.interact_with_special_characters_continuous_writing);
    } else if (name == "interact_with_non_right_to_left_language_continuous_writing") {
      set_bool(st.interact_with_non_right_to_left_language_continuous_writing);
    } else if (name == "auto_line_break") {
      set_bool(st.auto_line_break);
    } else if (name == "always_on_top_value") {
      set_int(st.always_on_top_value);
    } else if (name == "interact_with_numbers_continues_writing_value") {
      set_int(st.interact_with_numbers_continues_writing_value);
    } else if (name == "interact_with_special_characters_continues_writing_value") {
      set_int(st.interact_with_special_characters_continues_writing_value);
    } else if (name == "interact_with_non_right_to_left_language_continues_writing_value") {
      set_int(st.interact_with_non_right_to_left_language_continues_writing_value);
    } else if (name == "auto_line_break_value") {
      set_int(st.auto_line_break_value);
    } else if (name == "debug_mode_var") {
      // Accepts the same four flag words as the boolean settings, but stores 1 or 0 because the
      // variable is numeric.
      ui.menus.debug_mode_var = flag_argument(value) ? 1 : 0;
    } else if (name == "special_characters_entry") {
      needs_open(DialogKind::more_options);
      ui.more_options.set_special_characters_entry(text_argument(value));
    } else if (name == "font_combobox") {
      needs_open(DialogKind::more_options);
      ui.more_options.set_font_combobox(utf8_text(value));
    } else if (name == "resolution_combobox") {
      needs_open(DialogKind::more_options);
      // The label order gives the index, so it must stay in step with kResolutions in
      // widgets_json; otherwise a dump would name a different entry from the one set. The
      // background and alignment boxes follow the same rule.
      ui.more_options.set_resolution_combobox(combo_index(value, {"Screen (96 DPI)", "Print (300 DPI)"}));
    } else if (name == "background_combobox") {
      needs_open(DialogKind::more_options);
      ui.more_options.set_background_combobox(combo_index(value, {"Transparent", "White"}));
    } else if (name == "alignment_combobox") {
      needs_open(DialogKind::more_options);
      ui.more_options.set_alignment_combobox(combo_index(value, {"Left", "Center", "Right"}));
    } else if (name == "apps_list_selection") {
      needs_open(DialogKind::apps_list);
      // "none" clears the selection, which no row number can express.
      if (value == "none") {
        ui.apps_list.set_selection(std::nullopt);
      } else {
        const int row = int_argument(value, "row");
        // The sign is tested before the cast, since a negative int would turn into a huge size_t.
        // With three rows, 0 to 2 are accepted; with an empty list, no number is.
        if (row < 0 || static_cast<std::size_t>(row) >= ui.widgets().apps_list_rows.size())
          throw ScriptError("no such row: " + std::string(value));
        ui.apps_list.set_selection(static_cast<std::size_t>(row));
      }
    } else if (name == "insert_entry") {
      needs_open(DialogKind::insert);
      ui.apps_list.set_insert_entry(utf8_text(value));
    } else {
      throw ScriptError("unknown setting or widget '" + std::string(name) + "'");
    }
  }

  // --- dump ------------------------------------------------------------------------------------

  json dump() const {
    // Builds one object from settings, tray flags, dialogs, engine, layouts, watchdog and
    // simulated desktop. The ordered JSON type keeps keys in the order they are assigned, so
    // moving a line here changes the output text even when the values are the same.
    const Settings& st = app_.settings;
    const TrayFlags& t = app_.tray_flags;
    const UserInterface& ui = app_.ui;
    json d;
    d["optimize_for_arabic"] = st.optimize_for_arabic.load();
    d["optimize_for_kurdish"] = st.optimize_for_kurdish.load();
    d["reshaper_config_file_dir"] = *st.reshaper_config_file_dir.get();
    d["tashkeel_in_continuous_writing"] = st.tashkeel_in_continuous_writing.load();
    d["tashkeel_in_copy_paste"] = st.tashkeel_in_copy_paste.load();
    // Keeps one result of get(), so the kind and the value printed belong together even if the
    // setting is replaced meanwhile.
    const auto length = st.auto_line_break_spinbox_value.get();
    // The setting can hold text instead of a number, and the dump shows which: a JSON string or a
    // JSON number.
    d["auto_line_break_spinbox_value"] = length->is_text ? json(length->text) : json(length->number);
    d["auto_line_break"] = st.auto_line_break.load();
    d["textpic_enabled"] = st.textpic_enabled.load();
    d["textpic_font"] = *st.textpic_font.get();
    d["textpic_size"] = st.textpic_size.load();
    d["textpic_dpi"] = st.textpic_dpi.load();
    d["textpic_bg_transparent"] = st.textpic_bg_transparent.load();
    d["textpic_align"] = st.textpic_align.load();
    d["interact_all_apps"] = st.interact_all_apps.load();
    d["interact_with_specific_apps"] = st.interact_with_specific_apps.load();
    d["start_in_running_mode"] = st.start_in_running_mode.load();
    d["start_minimized"] = st.start_minimized.load();
    d["always_on_top"] = st.always_on_top.load();
    d["interact_with_numbers_continuous_writing"] = st.interact_with_numbers_continuous_writing.load();
    d["interact_with_special_characters_continuous_writing"] =
        st.interact_with_special_characters_continuous_writing.load();
    d["interact_with_non_right_to_left_language_continuous_writing"] =
        st.interact_with_non_right_to_left_language_continuous_writing.load();
    d["always_on_top_value"] = st.always_on_top_value.load();
    d["interact_with_numbers_continues_writing_value"] = st.interact_with_numbers_continues_writing_value.load();
    d["interact_with_special_characters_continues_writing_value"] =
        st.interact_with_special_characters_continues_writing_value.load();
    d["interact_with_non_right_to_left_language_continues_writing_value"] =
        st.interact_with_non_right_to_left_language_continues_writing_value.load();
    d["auto_line_break_value"] = st.auto_line_break_value.load();
    d["debug_mode"] = st.debug_mode.load();
    d["website_base_address"] = *st.website_base_address.get();

    d["always_on_top_state"] = t.always_on_top_state.load();
    d["fix_after_numbers_state"] = t.fix_after_numbers_state.load();
    d["fix_after_special_characters_state"] = t.fix_after_special_characters_state.load();
    d["fix_after_non_right_to_left_language_state"] = t.fix_after_non_right_to_left_language_state.load();
    d["auto_line_break_copy_paste_state"] = t.auto_line_break_copy_paste_state.load();

    d["more_options_window_open"] = ui.is_open(DialogKind::more_options);
    d["apps_list_window_open"] = ui.is_open(DialogKind::apps_list);
    d["new_item_window_open"] = ui.is_open(DialogKind::insert);
    d["auto_line_break_window_open"] = ui.is_open(DialogKind::auto_line_break);
    d["about_window_open"] = ui.is_open(DialogKind::about);
    d["debug_mode_var"] = ui.menus.debug_mode_var.load();

    // Taken once, so the engine's fields below come from a single snapshot and not from separate
    // reads.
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
    // Starts as an object because a default JSON value is null; with no check marks the dump then
    // shows {} instead. The arrays below start as arrays for the same reason.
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

  // Lists widgets of open dialogs only, so a missing key means that its dialog is closed. With no
  // dialog open the result is {}.
  json widgets_json() const {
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
      // Any index other than 0 shows the second label, which also keeps the array access in range.
      // The background box works alike.
      j["resolution_combobox"] = kResolutions[w.resolution_combobox == 0 ? 0 : 1];
      j["background_combobox"] = kBackgrounds[w.background_combobox == 0 ? 0 : 1];
      // An index outside 0 to 2 is shown as null instead of reading past the labels.
      j["alignment_combobox"] =
          w.alignment_combobox >= 0 && w.alignment_combobox <= 2 ? json(kAlignments[w.alignment_combobox]) : json();
      j["apps_list_button_enabled"] = w.apps_list_button_enabled;
    }
    if (ui.is_open(DialogKind::apps_list)) {
      j["apps_list_rows"] = w.apps_list_rows;
      // Null means that no row is selected, which differs from row 0.
      j["apps_list_selection"] = w.apps_list_selection ? json(*w.apps_list_selection) : json();
    }
    if (ui.is_open(DialogKind::insert)) j["insert_entry"] = w.insert_entry;
    if (ui.is_open(DialogKind::auto_line_break)) j["auto_line_break_spinbox"] = w.auto_line_break_spinbox;
    if (ui.is_open(DialogKind::about)) j["about_links"] = w.about_links;
    return j;
  }

  SimSession& s_;
  Application& app_;
  std::ostream& out_;
  std::mutex& out_mutex_;
  std::map<std::string, Call> calls_;
};

}  // namespace

// Returns the program's own code when it could not start, 2 when a script line failed, and 0
// otherwise. Script errors go to err with their line number, so out carries just JSON lines.
int run_sim_script(const SimRunOptions& options, std::istream& script, std::ostream& out, std::ostream& err) {
  // Declared before the session so that it is destroyed after it; the trace listener held by the
  // session's desktop refers to this mutex.
  std::mutex out_mutex;
  SimSession session;
  // The program path comes first, as in argv, with the caller's arguments after it.
  std::vector<std::string> arguments{kSimProgramPath};
  arguments.insert(arguments.end(), options.program_arguments.begin(), options.program_arguments.end());
  session.desktop.processes().set_arguments(arguments);
  // Set before run_program, so the application already finds this layout when it starts.
  if (options.startup_layout) session.desktop.layout(*options.startup_layout);
  if (options.trace) {
    // Captures out and the mutex by reference, which is why the listener is removed again before
    // this function returns.
    session.desktop.desktop().set_trace_listener([&](const TraceEvent& event) {
      std::lock_guard lock(out_mutex);
      out << trace_json(event) << '\n';
    });
  }

  int status = 0;
  // The script plays inside this callback, since the Application and the runner that refers to it
  // are available there. Its outcome travels out through status, while the return value covers the
  // start itself.
  const int started = run_program(session.services(), ProgramOptions{options.data_dir, options.environment},
                                  [&](Application& app) {
                                    ScriptRunner runner(session, app, out, out_mutex);
                                    std::string line;
                                    int number = 0;
                                    // The end is tested before reading, so no further line is
                                    // taken from the stream once the program has exited or
                                    // restarted.
                                    while (!runner.ended() && std::getline(script, line)) {
                                      // Counts blank and comment lines too, so the number in an
                                      // error matches the line in the script.
                                      ++number;
                                      // The script file is opened in binary mode, so lines ending
                                      // in CRLF still carry the '\r', which would otherwise become
                                      // part of the last argument.
                                      if (!line.empty() && line.back() == '\r') line.pop_back();
                                      // A comment needs its '#' in the first column. A line " #
                                      // note" counts as a command with an empty name and fails.
                                      if (line.empty() || line.front() == '#') continue;
                                      try {
                                        runner.run_line(line);
                                      } catch (const std::exception& e) {
                                        // Catches any standard exception, not just ScriptError.
                                        // The break leaves the loop but not the callback, so the
                                        // restart line and the stop below still happen.
                                        err << "mirvane-sim: line " << number << ": " << e.what() << '\n';
                                        status = 2;
                                        break;
                                      }
                                    }
                                    // Reports a restart as the final line, after the output of the
                                    // command that caused it.
                                    if (const auto replaced = session.desktop.processes().replaced())
                                      runner.print(json_line(json{{"restart", *replaced}}));
                                    // Every thread of the program ends here, before it is destroyed.
                                    session.desktop.stop();
                                  });
  // The listener refers to this function's locals, so it must not outlive this call.
  session.desktop.desktop().set_trace_listener(nullptr);
  // A failed start takes priority over status, which would still be 0 because the script was not
  // played.
  if (started != 0) {
    err << "mirvane-sim: the application could not start (see the log)\n";
    return started;
  }
  return status;
}

// Command-line mistakes return 2 before anything is started, the same code as a failing script
// line.
int mirvane_sim(const std::vector<std::string>& args, const std::filesystem::path& default_data_dir, std::istream& in,
                std::ostream& out, std::ostream& err) {
  SimRunOptions options;
  options.data_dir = default_data_dir;
  std::optional<std::string> script_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after "--" goes to the simulated program unread, even words that look like
    // options here: "-- --trace" passes "--trace" on and doesn't turn tracing on.
    if (a == "--") {
      options.program_arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a == "--trace") {
      options.trace = true;
    } else if (a == "--layout") {
      // Moves to the option's value in the same step. When "--layout" is the last word there is
      // nothing to read, and the missing value gives the same error as a malformed one.
      const std::optional<std::uintptr_t> layout = ++i < args.size() ? parse_layout(args[i]) : std::nullopt;
      if (!layout) {
        err << "mirvane-sim: --layout needs a layout id such as 0x40d\n";
        return 2;
      }
      options.startup_layout = layout;
    } else if (a == "--data-dir") {
      if (++i >= args.size()) {
        err << "mirvane-sim: --data-dir needs a directory\n";
        return 2;
      }
      options.data_dir = std::filesystem::path(args[i]);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // A lone "-" doesn't come here: it counts as a script name and stands for the input stream.
      err << "mirvane-sim: unknown option '" << a << "'\n"
          << "usage: mirvane-sim [--data-dir DIR] [--layout ID] [--trace] [SCRIPT] [-- ARG...]\n";
      return 2;
    } else if (!script_path) {
      script_path = a;
    } else {
      err << "mirvane-sim: more than one script given\n";
      return 2;
    }
  }
  // Fixes the directory against the current one, so a relative path keeps its meaning if the
  // working directory changes later.
  options.data_dir = std::filesystem::absolute(options.data_dir);
  if (script_path && *script_path != "-") {
    // Binary mode leaves the bytes as they are on every platform; run_sim_script strips the '\r'
    // itself.
    std::ifstream file(std::filesystem::path(*script_path), std::ios::binary);
    if (!file) {
      err << "mirvane-sim: cannot open the script '" << *script_path << "'\n";
      return 2;
    }
    return run_sim_script(options, file, out, err);
  }
  // With no script name, or with "-", the commands come from the caller's input stream.
  return run_sim_script(options, in, out, err);
}

}  // namespace mirvane
