/*
 * Holds the settings as two constant tables of member pointers, so that code looping over them can
 * reach a field of any Settings object without naming it. kFields pairs each field with its script
 * name, while kMembers ties each key of the configuration file to the field it fills, its side
 * effects, its load group and its reset. The two use separate names for the same field: the key
 * "fix_numbers" fills saved_fix_numbers, which scripts know as
 * "interact_with_numbers_continues_writing_value". Row order matters in both tables, because dumps
 * and appended members follow it.
 */
#include "settings/setting_table.h"

namespace mirvane {

namespace {

using S = Settings;
using T = TrayFlags;

// Five settings appear twice, once as the live flag and once as the saved default, whose name ends
// in "_value". For example, "always_on_top" reaches the flag in force and "always_on_top_value"
// the one kept in the file. The saved names say "continues" where the live ones say "continuous";
// scripts look fields up by these exact strings, so the spelling has to stay. A new field goes at
// its place in the declaration order of Settings.
constexpr NamedField kFields[] = {
    {"optimize_for_arabic", &S::optimize_for_arabic},
    {"optimize_for_kurdish", &S::optimize_for_kurdish},
    {"reshaper_config_file_dir", &S::reshaper_config_file_dir},
    {"tashkeel_in_continuous_writing", &S::tashkeel_in_continuous_writing},
    {"tashkeel_in_copy_paste", &S::tashkeel_in_copy_paste},
    {"auto_line_break_spinbox_value", &S::auto_line_break_spinbox_value},
    {"auto_line_break", &S::auto_line_break},
    {"textpic_enabled", &S::textpic_enabled},
    {"textpic_font", &S::textpic_font},
    {"textpic_size", &S::textpic_size},
    {"textpic_dpi", &S::textpic_dpi},
    {"textpic_bg_transparent", &S::textpic_bg_transparent},
    {"textpic_align", &S::textpic_align},
    {"interact_all_apps", &S::interact_all_apps},
    {"interact_with_specific_apps", &S::interact_with_specific_apps},
    {"start_in_running_mode", &S::start_in_running_mode},
    {"start_minimized", &S::start_minimized},
    {"always_on_top", &S::always_on_top},
    {"interact_with_numbers_continuous_writing", &S::interact_with_numbers_continuous_writing},
    {"interact_with_special_characters_continuous_writing", &S::interact_with_special_characters_continuous_writing},
    {"interact_with_non_right_to_left_language_continuous_writing",
     &S::interact_with_non_right_to_left_language_continuous_writing},
    // Scripts and dumps name the saved defaults as the settings model does.
    {"always_on_top_value", &S::saved_always_on_top},
    {"interact_with_numbers_continues_writing_value", &S::saved_fix_numbers},
    {"interact_with_special_characters_continues_writing_value", &S::saved_fix_special_characters},
    {"interact_with_non_right_to_left_language_continues_writing_value", &S::saved_fix_non_right_to_left_language},
    {"auto_line_break_value", &S::saved_auto_line_break},
    {"debug_mode", &S::debug_mode},
    {"website_base_address", &S::website_base_address},
};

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

// Also serves flags, as 0 or 1: number(1) resets fix_numbers to on, and number(24) resets
// textpic_size to 24. The leading true is what makes the reset touch the member at all.
constexpr FactoryValue number(int n) { return {true, n, nullptr}; }
// Only the pointer is kept, so t must have static storage, as a string literal does.
constexpr FactoryValue text(const char* t) { return {true, 0, t}; }
// The default has reset false, so its number 0 is not a factory value. The debug_mode row uses it
// together with step 0, which lies outside the steps 1 to 5.
constexpr FactoryValue kNotReset{};

// These short names keep the positional rows of kMembers readable. The values in a row must follow
// the declaration order of ConfigMember, and two neighbouring values of one type, such as the
// closing booleans, can be swapped without a compile error.
constexpr MemberKind kFlag = MemberKind::flag;
constexpr MemberKind kNumber = MemberKind::whole_number;
constexpr Derived kNone = Derived::none;
// Only the two tashkeel rows name a shaper instead, each the one for its own way of writing.
constexpr Rebuilds kNoRebuild = Rebuilds::none;

// The reset's steps: the two tashkeel flags, the mode, the shaping language (which rebuilds both
// shapers), the start-up and shared members, the picture.
constexpr int kResetTashkeel = 1, kResetMode = 2, kResetLanguage = 3, kResetStartup = 4, kResetPicture = 5;

// key, kind, field, live flag, tray flag, derived, rebuilds, group, log prefix, saved by More
// options, reset step, factory value, reset sets field, absent is off
constexpr ConfigMember kMembers[] = {
    {"start_in_running", kFlag, &S::start_in_running_mode, nullptr, nullptr, kNone, kNoRebuild, 1, kGroup1, true,
     kResetStartup, number(0), true},
    {"start_minimized", kFlag, &S::start_minimized, nullptr, nullptr, kNone, kNoRebuild, 1, kGroup1, true,
     kResetStartup, number(0), true},
    {"always_on_top", kFlag, &S::saved_always_on_top, &S::always_on_top, &T::always_on_top_state, kNone, kNoRebuild, 1,
     kGroup1, true, kResetStartup, number(0), true},
    {"fix_numbers", kFlag, &S::saved_fix_numbers, &S::interact_with_numbers_continuous_writing,
     &T::fix_after_numbers_state, kNone, kNoRebuild, 1, kGroup1, true, kResetStartup, number(1), true},
    {"fix_special_characters", kFlag, &S::saved_fix_special_characters,
     &S::interact_with_special_characters_continuous_writing, &T::fix_after_special_characters_state, kNone,
     kNoRebuild, 1, kGroup1, true, kResetStartup, number(1), true},
    {"fix_non_right_to_left_language", kFlag, &S::saved_fix_non_right_to_left_language,
     &S::interact_with_non_right_to_left_language_continuous_writing, &T::fix_after_non_right_to_left_language_state,
     kNone, kNoRebuild, 1, kGroup1, true, kResetStartup, number(1), true},
    {"auto_line_break", kFlag, &S::saved_auto_line_break, &S::auto_line_break, &T::auto_line_break_copy_paste_state,
     kNone, kNoRebuild, 1, kGroup1, true, kResetStartup, number(0), true},
    {"line_break_spinbox_value", MemberKind::line_length, &S::auto_line_break_spinbox_value, nullptr, nullptr, kNone,
     kNoRebuild, 1, kGroup1, false, kResetStartup, number(kFactoryLineLength), false},
    {"optimize_for_arabic", kFlag, &S::optimize_for_arabic, nullptr, nullptr, Derived::shaping_language, kNoRebuild, 2,
     kGroup2, true, kResetLanguage, number(1), true},
    {"interact_all_apps", kFlag, &S::interact_all_apps, nullptr, nullptr, Derived::apps_mode, kNoRebuild, 3, kGroup3,
     true, kResetMode, number(0), true},
    {"tashkeel_in_copy_paste", kFlag, &S::tashkeel_in_copy_paste, nullptr, nullptr, kNone, Rebuilds::copy_paste_shaper,
     4, kGroup4, true, kResetTashkeel, number(0), true},
    {"tashkeel_in_continuous_writing", kFlag, &S::tashkeel_in_continuous_writing, nullptr, nullptr, kNone,
     Rebuilds::continuous_writing_shaper, 5, kGroup5, true, kResetTashkeel, number(0), true},
    {"textpic_enabled", kFlag, &S::textpic_enabled, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6, true,
     kResetPicture, number(0), true},
    {"textpic_font", MemberKind::text, &S::textpic_font, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6, true,
     kResetPicture, text(kFactoryFont), true},
    {"textpic_size", kNumber, &S::textpic_size, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6, true, kResetPicture,
     number(24), true},
    {"textpic_dpi", kNumber, &S::textpic_dpi, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6, true, kResetPicture,
     number(96), true},
    {"textpic_bg_transparent", kFlag, &S::textpic_bg_transparent, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6,
     true, kResetPicture, number(1), true},
    {"textpic_align", kNumber, &S::textpic_align, nullptr, nullptr, kNone, kNoRebuild, 6, kGroup6, true,
     kResetPicture, number(2), true},
    {"debug_mode", kFlag, &S::debug_mode, nullptr, nullptr, kNone, kNoRebuild, 7, kGroup7, false, 0, kNotReset,
     false, true},
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it for the life of the
// program. Its length comes from the array, so a new row needs no count changed.
std::span<const NamedField> setting_fields() { return kFields; }
// Rows come in table order, which is not the reset order. A reset has to go by reset_step: both
// tashkeel members come first, then interact_all_apps, then optimize_for_arabic, and only then
// start_in_running, although that is the first row here.
std::span<const ConfigMember> config_members() { return kMembers; }

}  // namespace mirvane
