#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace mirvane {

class ShaperManager;

// Ordered key and value pairs merged into the configuration file; values are whole numbers or
// texts.
using ConfigUpdates = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

// What a load set, for the start-up steps that follow it.
struct ConfigLoadResult {
  // The file was opened and parsed as an object, so the groups ran.
  bool parsed = false;
  // Group 1 reached the tray flags; it sets all five together, so it is all or none.
  bool tray_flags_set = false;
  // Group 7 set debug_mode (an absent member sets it false; a value of the wrong type leaves it
  // unset).
  bool debug_mode_set = false;
};

// The configuration file config/configuration.json of the data directory: read once at start-up,
// written back only by merging members into what the file holds at that moment, so members the
// system does not know survive every write. Every write goes through write_file_atomically.
//
// Every operation runs on the UI thread (so two writes never overlap); the fields it sets are
// read whole by other threads. Failures are logged at WARNING and never reach the caller.
//
// Member types accepted by the load (any other type fails the member's group like a missing
// member): flags take a JSON integer (nonzero is set) or true/false, stored as 0 or 1; whole
// numbers take a JSON integer within the field's range; textpic_font takes a string;
// line_break_spinbox_value takes an integer or a string, kept unchanged.
class ConfigurationFile {
 public:
  ConfigurationFile(const std::filesystem::path& data_dir, Settings& settings, TrayFlags& tray, ShaperManager& shapers);

  const std::filesystem::path& path() const { return path_; }

  // Start-up step 7: the seven groups in order, each stopping at its first failure with its own
  // log line; groups 4 and 5 rebuild the shapers. A file that cannot be opened or parsed logs
  // its description and changes nothing.
  ConfigLoadResult load();
  // Start-up steps 8 and 9 after load(): debug_mode false unless the load set it, and each tray
  // flag the load did not set from its live setting. Switching debug logging on is the caller's.
  void apply_startup_fallbacks(const ConfigLoadResult& result);

  // Re-reads the file, replaces each member in place or appends it, writes the object back.
  // A failure logs "Failed to save config: {}" and leaves the file as it was.
  void _save_config(const ConfigUpdates& updates);

  // The 17 members the More options dialog saves, in the members' table order, from the fields
  // they are saved from (default fields, never the live flags).
  ConfigUpdates more_options_members() const;
  // more_options_exit, step 1: the tray flags from the five default fields.
  void set_tray_flags_from_defaults();
  // more_options_exit, step 4: _save_config of more_options_members().
  void save_more_options();
  // The Auto line break dialog's "Close": line_break_spinbox_value becomes the spinbox's text as
  // a JSON string. A failure logs its description alone.
  void save_line_length(std::string_view spinbox_text);
  // The Debug Mode toggles: _save_config with debug_mode 1 or 0.
  void save_debug_mode(bool on);

  // reset_more_options, steps 2 to 4 (the settings half; the caller closes the dialog first and
  // resets the lists and reopens the dialog after). Reads the file (a failure changes nothing),
  // resets members and fields in order, rebuilds both shapers from the Arabic profiles without
  // tashkeel, sets the tray flags, calls update_menu, then writes the file. A failure after the
  // read logs its description: the file keeps its content, fields changed before stay changed.
  void reset_settings(const std::function<void()>& update_menu);

 private:
  nlohmann::ordered_json read_object() const;
  void write_object(const nlohmann::ordered_json& object) const;

  std::filesystem::path path_;
  Settings& settings_;
  TrayFlags& tray_;
  ShaperManager& shapers_;
};

}  // namespace mirvane
