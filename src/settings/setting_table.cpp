#include "settings/setting_table.h"

#include <algorithm>
#include <vector>

namespace mirvane {

namespace {

using S = Settings;
using T = TrayFlags;

// Shared by the eight rows from start_in_running to line_break_spinbox_value, so a line logged
// with it may concern any of them. Rows with the same group number must carry the same prefix.
constexpr const char* kGroup1 = "Failed to load config for start_in_running, Error: ";
constexpr const char* kGroup2 = "";  // the failure's description alone
constexpr const char* kGroup3 = "Failed to load config for interact_all_apps, Error: ";
constexpr const char* kGroup4 = "Failed to load config for tashkeel_in_copy_paste, Error: ";
constexpr const char* kGroup5 = "Failed to load config for tashkeel_in_continuous_writing, Error: ";
// Covers the six textpic rows, which form one load group.
constexpr const char* kGroup6 = "Failed to load config for textpic, Error: ";
// debug_mode loads as off when its member is absent, so a missing member is no reason for this
// line.
constexpr const char* kGroup7 = "Failed to load config for debug_mode, Error: ";

// The reset's steps: the two tashkeel flags, the mode, the shaping language (which rebuilds both
// shapers), the start-up and shared members, the picture.
constexpr int kResetTashkeel = 1, kResetMode = 2, kResetLanguage = 3, kResetStartup = 4, kResetPicture = 5;

// The menu groups (kMenuGroups): the Options menu shows Always on top, then the three fixes, then
// Auto line break; the tray shows Auto line break, the fixes, Always on top.
constexpr int kOptionsTop = 1, kOptionsFixes = 2, kOptionsLineBreak = 3;
constexpr int kTrayLineBreak = 1, kTrayFixes = 2, kTrayTop = 3;

const Setting kSettings[] = {
    {.name = "start_in_running_mode", .field = &S::start_in_running_mode,
     .member = "start_in_running", .factory = factory_number(0), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup, .dialog_check = true},
    {.name = "start_minimized", .field = &S::start_minimized,
     .member = "start_minimized", .factory = factory_number(0), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup, .dialog_check = true},
    {.name = "always_on_top_value", .field = &S::saved_always_on_top,
     .member = "always_on_top", .factory = factory_number(0), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup,
     .live_name = "always_on_top", .live = &S::always_on_top,
     .tray_name = "always_on_top_state", .tray = &T::always_on_top_state,
     .menu_label = "Always on top", .options_menu = kOptionsTop, .tray_menu = kTrayTop, .options_move_tray = true,
     .on_change = OnChange::topmost, .dialog_check = true},
    {.name = "interact_with_numbers_continues_writing_value", .field = &S::saved_fix_numbers,
     .member = "fix_numbers", .factory = factory_number(1), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup,
     .live_name = "interact_with_numbers_continuous_writing", .live = &S::interact_with_numbers_continuous_writing,
     .tray_name = "fix_after_numbers_state", .tray = &T::fix_after_numbers_state,
     .menu_label = "Fix numbers", .options_menu = kOptionsFixes, .tray_menu = kTrayFixes, .options_move_tray = true,
     .dialog_check = true},
    {.name = "interact_with_special_characters_continues_writing_value", .field = &S::saved_fix_special_characters,
     .member = "fix_special_characters", .factory = factory_number(1), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup,
     .live_name = "interact_with_special_characters_continuous_writing",
     .live = &S::interact_with_special_characters_continuous_writing,
     .tray_name = "fix_after_special_characters_state", .tray = &T::fix_after_special_characters_state,
     .menu_label = "Fix special characters", .options_menu = kOptionsFixes, .tray_menu = kTrayFixes,
     .options_move_tray = true, .dialog_check = true},
    {.name = "interact_with_non_right_to_left_language_continues_writing_value",
     .field = &S::saved_fix_non_right_to_left_language,
     .member = "fix_non_right_to_left_language", .factory = factory_number(1), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup,
     .live_name = "interact_with_non_right_to_left_language_continuous_writing",
     .live = &S::interact_with_non_right_to_left_language_continuous_writing,
     .tray_name = "fix_after_non_right_to_left_language_state", .tray = &T::fix_after_non_right_to_left_language_state,
     .menu_label = "Fix non right-to-left language", .options_menu = kOptionsFixes, .tray_menu = kTrayFixes,
     .options_move_tray = true, .dialog_check = true},
    {.name = "auto_line_break_value", .field = &S::saved_auto_line_break,
     .member = "auto_line_break", .factory = factory_number(0), .group = 1, .load_failure = kGroup1,
     .saved_by_more_options = true, .reset_step = kResetStartup,
     .live_name = "auto_line_break", .live = &S::auto_line_break,
     .tray_name = "auto_line_break_copy_paste_state", .tray = &T::auto_line_break_copy_paste_state,
     .menu_label = "Auto line break (Copy/Paste)", .options_menu = kOptionsLineBreak, .tray_menu = kTrayLineBreak,
     .on_change = OnChange::auto_line_break, .dialog_check = true, .live_dialog_check = true},
    {.name = "auto_line_break_spinbox_value", .field = &S::auto_line_break_spinbox_value,
     .member = "line_break_spinbox_value", .kind = MemberKind::line_length, .factory = factory_number(kFactoryLineLength),
     .group = 1, .load_failure = kGroup1, .reset_step = kResetStartup, .reset_sets_field = false},
    {.name = "optimize_for_arabic", .field = &S::optimize_for_arabic,
     .member = "optimize_for_arabic", .factory = factory_number(1), .group = 2, .load_failure = kGroup2,
     .saved_by_more_options = true, .reset_step = kResetLanguage, .derived = Derived::shaping_language},
    {.name = "interact_all_apps", .field = &S::interact_all_apps,
     .member = "interact_all_apps", .factory = factory_number(0), .group = 3, .load_failure = kGroup3,
     .saved_by_more_options = true, .reset_step = kResetMode, .derived = Derived::apps_mode},
    {.name = "tashkeel_in_copy_paste", .field = &S::tashkeel_in_copy_paste,
     .member = "tashkeel_in_copy_paste", .factory = factory_number(0), .group = 4, .load_failure = kGroup4,
     .saved_by_more_options = true, .reset_step = kResetTashkeel, .rebuilds = Rebuilds::copy_paste_shaper,
     .dialog_check = true},
    {.name = "tashkeel_in_continuous_writing", .field = &S::tashkeel_in_continuous_writing,
     .member = "tashkeel_in_continuous_writing", .factory = factory_number(0), .group = 5, .load_failure = kGroup5,
     .saved_by_more_options = true, .reset_step = kResetTashkeel, .rebuilds = Rebuilds::continuous_writing_shaper,
     .dialog_check = true},
    {.name = "textpic_enabled", .field = &S::textpic_enabled,
     .member = "textpic_enabled", .factory = factory_number(0), .group = 6, .load_failure = kGroup6,
     .saved_by_more_options = true, .reset_step = kResetPicture, .dialog_check = true},
    {.name = "textpic_font", .field = &S::textpic_font,
     .member = "textpic_font", .kind = MemberKind::text, .factory = factory_text(kFactoryFont), .group = 6,
     .load_failure = kGroup6, .saved_by_more_options = true, .reset_step = kResetPicture},
    {.name = "textpic_size", .field = &S::textpic_size,
     .member = "textpic_size", .kind = MemberKind::whole_number, .factory = factory_number(24), .group = 6,
     .load_failure = kGroup6, .saved_by_more_options = true, .reset_step = kResetPicture},
    {.name = "textpic_dpi", .field = &S::textpic_dpi,
     .member = "textpic_dpi", .kind = MemberKind::whole_number, .factory = factory_number(96), .group = 6,
     .load_failure = kGroup6, .saved_by_more_options = true, .reset_step = kResetPicture},
    {.name = "textpic_bg_transparent", .field = &S::textpic_bg_transparent,
     .member = "textpic_bg_transparent", .factory = factory_number(1), .group = 6, .load_failure = kGroup6,
     .saved_by_more_options = true, .reset_step = kResetPicture},
    {.name = "textpic_align", .field = &S::textpic_align,
     .member = "textpic_align", .kind = MemberKind::whole_number, .factory = factory_number(2), .group = 6,
     .load_failure = kGroup6, .saved_by_more_options = true, .reset_step = kResetPicture},
    {.name = "debug_mode", .field = &S::debug_mode,
     .member = "debug_mode", .group = 7, .load_failure = kGroup7, .reset_sets_field = false, .absent_is_off = true},

    // Not stored: the partners set from another setting, and the web site's address.
    {.name = "optimize_for_kurdish", .field = &S::optimize_for_kurdish},
    {.name = "reshaper_config_file_dir", .field = &S::reshaper_config_file_dir},
    {.name = "interact_with_specific_apps", .field = &S::interact_with_specific_apps},
    {.name = "website_base_address", .field = &S::website_base_address},
};

// Where a field lies in Settings, to list the fields in declaration order.
std::ptrdiff_t offset_of(const SettingField& field) {
  static const Settings probe;
  return std::visit(
      [](auto f) { return reinterpret_cast<const char*>(&(probe.*f)) - reinterpret_cast<const char*>(&probe); }, field);
}

}  // namespace

std::span<const Setting> settings_table() { return kSettings; }

std::span<const Setting* const> config_members() {
  static const std::vector<const Setting*> members = [] {
    std::vector<const Setting*> out;
    for (const Setting& s : kSettings)
      if (s.member) out.push_back(&s);
    return out;
  }();
  return members;
}

std::span<const NamedField> setting_fields() {
  static const std::vector<NamedField> fields = [] {
    std::vector<NamedField> out;
    for (const Setting& s : kSettings) {
      out.push_back({s.name, s.field});
      if (s.live) out.push_back({s.live_name, s.live});
    }
    std::sort(out.begin(), out.end(),
              [](const NamedField& a, const NamedField& b) { return offset_of(a.field) < offset_of(b.field); });
    return out;
  }();
  return fields;
}

const Setting* checked_setting(std::string_view check, bool* live) {
  for (const Setting& s : kSettings) {
    if (s.dialog_check && check == s.name) {
      if (live) *live = false;
      return &s;
    }
    if (s.live_dialog_check && check == s.live_name) {
      if (live) *live = true;
      return &s;
    }
  }
  return nullptr;
}

}  // namespace mirvane
