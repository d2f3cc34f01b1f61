// The script's dispatcher: one command a line, and the commands that drive the desktop and its
// clock (window, layout, tick, type, key, click, copy, wait, show).
#include <istream>
#include <random>
#include <string>
#include <system_error>

#include "app/program.h"
#include "platform/sim/sim_keys.h"
#include "platform/sim/sim_trace.h"
#include "sim_arguments.h"
#include "sim_runner.h"
#include "text/utf.h"

namespace mirvane {

PlatformServices SimSession::services() {
  return PlatformServices{desktop.hook(),       desktop.hook(), desktop.mouse(),         desktop.clipboard(),
                          desktop.clipboard(),  desktop.desktop(),      desktop.renderer(),      desktop.processes(),
                          desktop.message_boxes(), desktop.browser(),   desktop.clock(),         main_window,
                          tray_icon,            dialogs,                nullptr};
}

namespace sim {

ScriptRunner::ScriptRunner(SimSession& session, Application& app, std::ostream& out, std::mutex& out_mutex)
    : s_(session), app_(app), out_(out), out_mutex_(out_mutex) {
  // The table's functions capture this, so the runner must not be copied or moved once it is
  // built.
  build_calls();
}

// false: the program has ended (exit or restart) and the script stops.
bool ScriptRunner::run_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::string_view command = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  if (command == "window") {
    s_.desktop.window(utf8_text(rest));
  } else if (command == "layout") {
    layout(rest);
  } else if (command == "tick") {
    tick(rest.empty() ? 1 : int_argument(rest, "tick count"));
  } else if (command == "type") {
    type(rest);
  } else if (command == "key") {
    key(rest);
  } else if (command == "click") {
    no_argument(rest);
    s_.desktop.click();
    s_.desktop.settle();
  } else if (command == "copy") {
    s_.desktop.copy(u32_to_utf16(text_argument(rest)));
  } else if (command == "clipboard") {
    clipboard(rest);
  } else if (command == "wait") {
    const int ms = int_argument(rest, "wait");
    if (ms < 0) throw ScriptError("wait takes a duration of zero or more milliseconds");
    s_.desktop.advance(Clock::Millis(ms));
  } else if (command == "call") {
    call(rest);
  } else if (command == "set") {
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
  return !ended();
}

void ScriptRunner::print(const std::string& line) {
  std::lock_guard lock(out_mutex_);
  out_ << line << '\n';
  out_.flush();
}

// "clipboard busy N": another program holds the clipboard open for the program's next N openings.
void ScriptRunner::clipboard(std::string_view rest) {
  if (!rest.starts_with("busy ")) throw ScriptError("clipboard takes busy N");
  const int openings = int_argument(rest.substr(5), "clipboard busy");
  if (openings < 0) throw ScriptError("clipboard busy takes a count of zero or more");
  s_.desktop.clipboard().busy(openings);
}

void ScriptRunner::layout(std::string_view arg) {
  if (arg == "none") {
    s_.desktop.layout(std::nullopt);
    return;
  }
  const std::optional<std::uintptr_t> value = parse_layout(arg);
  if (!value) throw ScriptError("layout takes an id such as 0x40d, or none: '" + std::string(arg) + "'");
  s_.desktop.layout(*value);
}

// Each tick as the loop makes it: half a second after the previous one, only while running.
void ScriptRunner::tick(int count) {
  if (count < 1) throw ScriptError("tick takes a count of 1 or more");
  for (int i = 0; i < count && !ended(); ++i) {
    // While stopped no tick will come, so the clock just moves on by one pause: "tick 3" then
    // takes three pauses of virtual time.
    if (!app_.engine.running_status.load()) {
      s_.desktop.advance(Watchdog::kPause);
      continue;
    }
    // The count is read before the wait, which ends once it has grown or the program has been
    // replaced. The limit of three pauses keeps a tick that never comes from hanging the script.
    const long before = app_.watchdog.ticks_done();
    s_.desktop.run_until([&] { return app_.watchdog.ticks_done() > before || s_.desktop.replaced(); },
                         Watchdog::kPause * 3);
  }
}

// "type TEXT" lets each key's corrections land before the next key; "type --every MS TEXT"
// presses one key every MS of virtual time whatever is still pending, as a fast typist does.
void ScriptRunner::type(std::string_view rest) {
  std::optional<Clock::Millis> every;
  // The prefix is 8 characters with its space. "--every 50 ab" leaves "50 ab", gives 50 ms and
  // then the text "ab": the clock advances 50 ms after each letter and settles once at the end.
  // "--every 50" alone is refused, as no space follows the number.
  if (rest.starts_with("--every ")) {
    rest.remove_prefix(8);
    const std::size_t space = rest.find(' ');
    const int ms = int_argument(rest.substr(0, space), "type interval");
    if (ms < 1 || space == std::string_view::npos) throw ScriptError("type --every takes MS (1 or more) and a text");
    every = Clock::Millis(ms);
    rest.remove_prefix(space + 1);
  }
  for (const char32_t c : text_argument(rest)) {
    // Tested before each key, because an earlier one may have ended the program; the remaining
    // characters are dropped.
    if (ended()) return;
    s_.desktop.hook().user_key_down(key_for_char(c));
    if (every) s_.desktop.advance(*every);
    else s_.desktop.settle();
  }
  if (every) s_.desktop.settle();
}

void ScriptRunner::key(std::string_view combo) {
  try {
    // The ScriptError thrown inside this block is a runtime_error, so the handler for
    // invalid_argument does not catch it and its message stays intact.
    const auto [mods, last] = parse_combo(combo);
    if (!valid_key_name(last)) throw ScriptError("unknown key '" + std::string(combo) + "'");
  } catch (const std::invalid_argument&) {
    throw ScriptError("bad key combination '" + std::string(combo) + "'");
  }
  s_.desktop.key(combo);
  s_.desktop.settle();
}

}  // namespace sim

using sim::ScriptRunner;
using json = nlohmann::ordered_json;

namespace {

// An installed data directory holds only the factory settings (factory/config), and is not the
// simulation's to write: each run then keeps its settings in a folder of its own, removed at the
// end, so a script starts from the factory settings and changes no one's files.
class SimSettingsFolder {
 public:
  explicit SimSettingsFolder(const std::filesystem::path& data_dir) {
    std::error_code ec;
    if (std::filesystem::exists(data_dir / "config", ec) || !std::filesystem::is_directory(data_dir / "factory" / "config", ec))
      return;
    std::random_device random;
    own_ = std::filesystem::temp_directory_path() / ("mirvane-sim-settings-" + std::to_string(random()));
  }
  ~SimSettingsFolder() {
    std::error_code ec;
    if (!own_.empty()) std::filesystem::remove_all(own_, ec);
  }
  SimSettingsFolder(const SimSettingsFolder&) = delete;
  SimSettingsFolder& operator=(const SimSettingsFolder&) = delete;

  // Empty: the data directory's config/.
  const std::filesystem::path& path() const { return own_; }

 private:
  std::filesystem::path own_;
};

}  // namespace

int run_sim_script(const SimRunOptions& options, std::istream& script, std::ostream& out, std::ostream& err) {
  std::mutex out_mutex;
  SimSession session;
  std::vector<std::string> arguments{kSimProgramPath};
  arguments.insert(arguments.end(), options.program_arguments.begin(), options.program_arguments.end());
  session.desktop.processes().set_arguments(arguments);
  if (options.startup_layout) session.desktop.layout(*options.startup_layout);
  if (options.trace) {
    session.desktop.desktop().set_trace_listener([&](const TraceEvent& event) {
      std::lock_guard lock(out_mutex);
      out << trace_json(event) << '\n';
    });
  }

  if (options.trace_keys) {
    session.desktop.hook().subscribe_key_down([&](const KeyEvent& event) {
      std::lock_guard lock(out_mutex);
      out << key_event_json(event) << '\n';
    });
  }

  int status = 0;
  const SimSettingsFolder settings_folder(options.data_dir);
  ProgramOptions program_options{options.data_dir, options.environment};
  program_options.config_dir = settings_folder.path();
  const int started = run_program(session.services(), program_options,
                                  [&](Application& app) {
                                    ScriptRunner runner(session, app, out, out_mutex);
                                    std::string line;
                                    int number = 0;
                                    while (!runner.ended() && std::getline(script, line)) {
                                      ++number;
                                      if (!line.empty() && line.back() == '\r') line.pop_back();
                                      // Indentation is not part of the command; a line of
                                      // blanks is an empty line.
                                      const std::size_t start = line.find_first_not_of(" \t");
                                      if (start == std::string::npos || line[start] == '#') continue;
                                      try {
                                        runner.run_line(std::string_view(line).substr(start));
                                      } catch (const std::exception& e) {
                                        err << "mirvane-sim: line " << number << ": " << e.what() << '\n';
                                        status = 2;
                                        break;
                                      }
                                    }
                                    if (script.bad() && status == 0) {
                                      err << "mirvane-sim: cannot read the script after line " << number << '\n';
                                      status = 2;
                                    }
                                    if (const auto replaced = session.desktop.processes().replaced())
                                      runner.print(json_line(json{{"restart", *replaced}}));
                                    // Every thread of the program ends here, before it is destroyed.
                                    session.desktop.stop();
                                  });
  session.desktop.desktop().set_trace_listener(nullptr);
  if (started != 0) {
    err << "mirvane-sim: the application could not start (see the log)\n";
    return started;
  }
  return status;
}

}  // namespace mirvane
