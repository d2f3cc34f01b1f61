#pragma once

#include <atomic>
#include <span>
#include <string>
#include <variant>

#include "settings/settings.h"
#include "base/shared_value.h"

namespace mirvane {

// Each setting is described once here; the configuration load, its saves and its reset, and
// mirvane-sim's `set` and `dump`, all loop over these two tables instead of naming members.

using IntField = std::atomic<int> Settings::*;
using BoolField = std::atomic<bool> Settings::*;
using TextField = SharedValue<std::string> Settings::*;
using LengthField = SharedValue<LineLength> Settings::*;
using SettingField = std::variant<IntField, BoolField, TextField, LengthField>;
using TrayField = std::atomic<bool> TrayFlags::*;

// A field of Settings under the name scripts and dumps use for it.
struct NamedField {
  const char* name;
  SettingField field;
};

// Every field of Settings, in declaration order (the order of mirvane-sim's dump).
std::span<const NamedField> setting_fields();

// What a configuration member holds in the file.
enum class MemberKind {
  flag,          // 0 or 1; read from any JSON integer (nonzero is set) or true/false
  whole_number,  // a JSON integer within int
  text,          // a JSON string
  line_length,   // a JSON integer or a JSON string, kept as given
};

// Fields a member sets beyond its own when it loads or is reset.
enum class Derived {
  none,
  shaping_language,  // optimize_for_kurdish and reshaper_config_file_dir follow optimize_for_arabic
  apps_mode,         // interact_with_specific_apps is the complement of interact_all_apps
};

// The shaper a member's load rebuilds once the member is in its field.
enum class Rebuilds { none, copy_paste_shaper, continuous_writing_shaper };

// The factory value a reset writes, as the JSON integer or string it becomes.
struct FactoryValue {
  bool reset = false;  // false: the reset leaves the member and its fields alone
  int number = 0;
  const char* text = nullptr;  // set for a text member
};

// One member of configuration.json, in the order of the members' table (the order the More
// options save appends missing members in).
struct ConfigMember {
  const char* key;
  MemberKind kind;
  // The field the member loads into first and is saved from: a default field for the five keys
  // a live flag shares.
  SettingField field;
  // The live flag loaded from the same key, never saved; nullptr when there is none.
  BoolField live;
  // The tray check mark set from the member's truth at load and reset; nullptr when none.
  TrayField tray;
  Derived derived;
  Rebuilds rebuilds;
  // The load group, 1 to 7, and the prefix of its log line ("{}" follows it).
  int group;
  const char* load_failure;
  // Saved by closing More options (17 members). line_break_spinbox_value and debug_mode have
  // saves of their own.
  bool saved_by_more_options;
  // The reset's step: members and fields are reset in ascending step, table order within one,
  // so members missing from the file are appended in that order.
  int reset_step;
  FactoryValue factory;
  // Whether the reset sets the field too (the live line length is left alone: only the stored
  // member becomes the factory length).
  bool reset_sets_field;
  // An absent member loads as 0 instead of failing (debug_mode).
  bool absent_is_off = false;
};

std::span<const ConfigMember> config_members();

}  // namespace mirvane
