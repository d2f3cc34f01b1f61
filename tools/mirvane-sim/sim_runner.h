#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "sim_script.h"

namespace mirvane::sim {

// Plays a script against the application, one line at a time, on the driver's thread. Its jobs
// live in one file each: the dispatcher (commands and the clock), the operation table (call),
// the setters (set) and the dump.
class ScriptRunner {
 public:
  ScriptRunner(SimSession& session, Application& app, std::ostream& out, std::mutex& out_mutex);

  // false: the program has ended (exit or restart) and the script stops. Throws ScriptError.
  bool run_line(std::string_view line);
  bool ended() const { return app_.exited() || s_.desktop.replaced(); }
  void print(const std::string& line);

 private:
  using json = nlohmann::ordered_json;

  // Dispatcher (sim_dispatcher.cpp).
  void clipboard(std::string_view rest);
  void layout(std::string_view arg);
  void tick(int count);
  void type(std::string_view rest);
  void key(std::string_view combo);

  // Operation table (sim_operations.cpp): the operation names users script, each mapped to the
  // control it stands for, with the dialog that must be open.
  struct Call {
    std::optional<DialogKind> needs_open;
    std::function<void(std::string_view)> run;
  };
  void build_calls();
  void call(std::string_view rest);
  void tray_entry(const char* label);
  void as_hotkey(void (TypingEngine::*op)());

  // Setters (sim_setters.cpp).
  void set(std::string_view name, std::string_view value);
  bool set_field(std::string_view name, std::string_view value);
  void needs_open(DialogKind kind);
  static int combo_index(std::string_view value, std::initializer_list<const char*> labels);

  // Dump (sim_dump.cpp).
  json dump() const;
  json widgets_json() const;

  SimSession& s_;
  Application& app_;
  std::ostream& out_;
  std::mutex& out_mutex_;
  std::map<std::string, Call> calls_;
};

}  // namespace mirvane::sim
