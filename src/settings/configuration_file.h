#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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

// A configuration file that is not a JSON object (not JSON, JSON in a form the reader refuses,
// UTF-16 text, or a value that is no object). It is kept as it was beside itself, and the next
// save writes a fresh file from the members that could still be read and the saved values.
struct ConfigDamage {
  std::filesystem::path file;
  std::filesystem::path backup;  // NAME.bak
  std::size_t line = 1;          // where the damage begins
  std::string what;              // what is wrong there
  // The backup was written by this read (a damage already kept is not kept again).
  bool newly_kept = false;
  // Why the backup could not be written; the file is then never replaced.
  std::optional<std::string> keep_failure;
};

// What a load set, for the start-up steps that follow it.
struct ConfigLoadResult {
  // The file was opened and parsed as an object, so the groups ran.
  bool parsed = false;
  // The members that did not load (missing, or holding a value their field cannot take); each
  // left only its own fields and tray flag as they were.
  std::vector<std::string> failed_members;
  // All five tray flags were set from their members.
  bool tray_flags_set = false;
  // debug_mode was set (an absent member sets it false; a value of the wrong type leaves it
  // unset).
  bool debug_mode_set = false;
  // Set when the file was damaged; the groups then ran over the members that could be read.
  std::optional<ConfigDamage> damage;
};

// The configuration file config/configuration.json of the data directory: read once at start-up,
// written back only by merging members into what the file holds at that moment, so members the
// system does not know survive every write. Every write goes through write_file_atomically.
//
// Every operation runs on the UI thread (so two writes never overlap); the fields it sets are
// read whole by other threads. Failures are logged at WARNING and never reach the caller.
//
// Each member is described once in config_members() (settings/setting_table.h); load, saves
// and reset loop over that table. A member that fails to load (missing, or of a type or range
// its field cannot take) is logged with its group's line and leaves only its own fields at
// their values; the rest of its group still loads. A member that was present but could not be
// loaded keeps its stored text at every later save until the user changes that setting, so a
// value the user never chose never replaces what the file holds.
//
// Member types accepted by the load (any other type fails the member like a missing
// member): flags take a JSON integer (nonzero is set) or true/false, stored as 0 or 1; whole
// numbers take a JSON integer within the field's range; textpic_font takes a string;
// line_break_spinbox_value takes an integer or a string, kept unchanged.
//
// A damaged file (see ConfigDamage) loses nothing the user wrote: it is copied to NAME.bak
// before anything replaces it, the load and every save work on the members it still holds, and
// the first save writes them back with the saved values as a fresh file. A save that cannot
// keep the damaged file leaves it alone and fails.
class ConfigurationFile {
 public:
  // `config_dir` holds configuration.json (the data directory's config/ folder, or on an
  // installed Linux system the user's settings folder).
  ConfigurationFile(const std::filesystem::path& config_dir, Settings& settings, TrayFlags& tray, ShaperManager& shapers);

  const std::filesystem::path& path() const { return path_; }

  // Start-up: the seven groups in order, one log line for each group with members that failed
  // (their descriptions joined by "; "); the two tashkeel members rebuild their shapers. A file
  // that cannot be opened logs its description and changes nothing; a damaged one logs its
  // description, is kept beside itself and loads the members it still holds (result.damage).
  ConfigLoadResult load();
  // After load(): debug_mode false unless the load set it, and each tray flag the load did not
  // set from its live setting. Switching debug logging on is the caller's.
  void apply_startup_fallbacks(const ConfigLoadResult& result);

  // Re-reads the file, replaces each member in place or appends it, writes the object back. A
  // member kept from the load (see above) whose value is still the one the load left is not
  // written. A failure logs "Failed to save config: {}" and leaves the file as it was.
  void save_members(const ConfigUpdates& updates);

  // The 17 members the More options dialog saves, in the members' table order, from the fields
  // they are saved from (default fields, never the live flags).
  ConfigUpdates more_options_members() const;
  // Closing More options: the tray flags from the five saved defaults.
  void set_tray_flags_from_defaults();
  // Closing More options: save_members of more_options_members().
  void save_more_options();
  // The Auto line break dialog's "Close": line_break_spinbox_value becomes the spinbox's text as
  // a JSON string. A failure logs its description alone.
  void save_line_length(std::string_view spinbox_text);
  // The Debug Mode toggles: save_members with debug_mode 1 or 0.
  void save_debug_mode(bool on);

  // Reset and save, the settings half (the caller closes the dialog first and resets the lists
  // and reopens the dialog after). Reads the file (a failure changes nothing), resets members
  // and fields in the table's reset order, rebuilding both shapers once the language is Arabic
  // again, sets the tray flags, calls update_menu, then writes the file. A failure after the read
  // logs its description: the file keeps its content, fields changed before stay changed.
  void reset_settings(const std::function<void()>& update_menu);

 private:
  // What the file holds: its object (for a damaged file, the members that could be read) and
  // the stored text of the unknown members that writing would change (numbers beyond 64 bits,
  // texts outside ASCII), which are written back as they stand.
  struct Content {
    nlohmann::ordered_json object;
    std::map<std::string, std::string> stored;
    std::optional<ConfigDamage> damage;
  };
  // Throws when the file cannot be opened or read, or is damaged and cannot be kept.
  Content read_object() const;
  void write_object(const Content& content) const;

  std::filesystem::path path_;
  // Members that were present at the load but could not be loaded, with the value (in written
  // form) their field was left at: not written while the field still holds it.
  std::map<std::string, nlohmann::ordered_json> kept_members_;
  Settings& settings_;
  TrayFlags& tray_;
  ShaperManager& shapers_;
};

}  // namespace mirvane
