#pragma once

#include <atomic>
#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "settings/settings.h"
#include "base/shared_value.h"

namespace mirvane {

// Each setting is described once, in settings(): its field, its configuration member with the
// member's kind, range, factory value and load group, the live flag and tray check mark it
// shares that member with, the menus and dialog check boxes that show it and what a change
// does. The configuration load, its saves and its reset, mirvane-sim's `set` and `dump`, both
// menus and the dialogs' check boxes all loop over that table instead of naming settings.

using IntField = std::atomic<int> Settings::*;
using BoolField = std::atomic<bool> Settings::*;
using TextField = SharedValue<std::string> Settings::*;
using LengthField = SharedValue<LineLength> Settings::*;
using SettingField = std::variant<IntField, BoolField, TextField, LengthField>;
using TrayField = std::atomic<bool> TrayFlags::*;

// What a configuration member holds in the file.
enum class MemberKind {
  flag,          // 0 or 1; read from any JSON integer (nonzero is set) or true/false
  whole_number,  // a JSON integer within the setting's range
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
constexpr FactoryValue factory_number(int n) { return {true, n, nullptr}; }
constexpr FactoryValue factory_text(const char* t) { return {true, 0, t}; }

// What a change of the live flag from a menu does beyond the flag (and its tray mark).
enum class OnChange {
  nothing,
  topmost,          // the main window's topmost attribute follows the flag
  auto_line_break,  // on: the Auto line break dialog opens; the copied text is converted again
};

// The menus show the settings' entries in groups, each followed by a separator.
inline constexpr int kMenuGroups = 3;

struct Setting {
  // The field, and its name in mirvane-sim's scripts and dumps. For a member a live flag shares,
  // the field is the saved default (the More options dialog's "Default Configuration").
  const char* name;
  SettingField field;

  // configuration.json. A setting without a member is not stored.
  const char* member = nullptr;
  MemberKind kind = MemberKind::flag;
  int min = INT_MIN, max = INT_MAX;  // a whole number's range
  FactoryValue factory{};
  // The load group, 1 to 7, and the prefix of its log line ("{}" follows it).
  int group = 0;
  const char* load_failure = nullptr;
  // Saved by closing More options (17 members); line_break_spinbox_value and debug_mode have
  // saves of their own.
  bool saved_by_more_options = false;
  // The reset's step: members and fields are reset in ascending step, table order within one,
  // so members missing from the file are appended in that order.
  int reset_step = 0;
  // Whether the reset sets the field too (the live line length is left alone: only the stored
  // member becomes the factory length).
  bool reset_sets_field = true;
  // An absent member loads as 0 instead of failing (debug_mode).
  bool absent_is_off = false;
  Derived derived = Derived::none;
  Rebuilds rebuilds = Rebuilds::none;

  // The live flag loaded from the same member, never saved (the running system reads it; the
  // Options menu and the tray change it for this run), and the tray's check mark, set from the
  // member at load and reset; each with its script name.
  const char* live_name = nullptr;
  BoolField live = nullptr;
  const char* tray_name = nullptr;
  TrayField tray = nullptr;

  // The menus' label; the group of the Options menu and of the tray menu that shows the live
  // flag (0: none). A change from the Options menu moves the tray's mark too when
  // `options_move_tray` is set.
  const char* menu_label = nullptr;
  int options_menu = 0;
  int tray_menu = 0;
  bool options_move_tray = false;
  OnChange on_change = OnChange::nothing;

  // A More options check box shows the field (named by `name`); the Auto line break dialog's
  // check box shows the live flag (named by `live_name`).
  bool dialog_check = false;
  bool live_dialog_check = false;
};

// Every setting: the configuration members first, in the members' order (the order the More
// options save appends missing members in), then the fields without a member.
std::span<const Setting> settings_table();

// The settings with a configuration member, in the members' order.
std::span<const Setting* const> config_members();

// A field of Settings under the name scripts and dumps use for it.
struct NamedField {
  const char* name;
  SettingField field;
};
// Every field and live flag of the table, in Settings' declaration order (mirvane-sim's dump).
std::span<const NamedField> setting_fields();

// The setting a dialog check box is bound to, by the name of the field it shows; nullptr when
// none. `live` tells whether it shows the live flag.
const Setting* checked_setting(std::string_view check, bool* live = nullptr);

}  // namespace mirvane
