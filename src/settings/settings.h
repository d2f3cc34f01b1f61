#pragma once

#include <atomic>
#include <string>

#include "base/shared_value.h"
#include "text/converter_settings.h"

namespace mirvane {

// The picture font a fresh installation and Reset and save use.
inline constexpr const char* kFactoryFont = "David";

// Every user setting, by the name the rest of the system uses. No lock guards them: each field is
// read and written whole (flags and numbers atomically, texts swapped as immutable values).
// Written on the UI thread; read on every thread.
struct Settings {
  // Shaping language and profiles.
  std::atomic<int> optimize_for_arabic{1};
  std::atomic<int> optimize_for_kurdish{0};  // derived: complement of optimize_for_arabic
  SharedValue<std::string> reshaper_config_file_dir{std::string("/aconfig/")};  // derived
  std::atomic<int> tashkeel_in_continuous_writing{0};
  std::atomic<int> tashkeel_in_copy_paste{0};

  // Copy and paste.
  SharedValue<LineLength> auto_line_break_spinbox_value{LineLength{}};
  std::atomic<bool> auto_line_break{true};

  // ZezaViRid.
  std::atomic<int> textpic_enabled{0};
  SharedValue<std::string> textpic_font{std::string(kFactoryFont)};
  std::atomic<int> textpic_size{24};
  std::atomic<int> textpic_dpi{96};
  std::atomic<int> textpic_bg_transparent{1};
  std::atomic<int> textpic_align{2};

  // Modes and start-up.
  std::atomic<int> interact_all_apps{0};
  std::atomic<int> interact_with_specific_apps{1};  // derived: complement of interact_all_apps
  std::atomic<int> start_in_running_mode{0};
  std::atomic<int> start_minimized{0};

  // Live flags: read by the engine and the windows, changed by the Options and tray menus, never
  // saved. Each is loaded from the key its saved_* partner below is saved to.
  std::atomic<bool> always_on_top{true};
  std::atomic<bool> interact_with_numbers_continuous_writing{true};
  std::atomic<bool> interact_with_special_characters_continuous_writing{true};
  std::atomic<bool> interact_with_non_right_to_left_language_continuous_writing{true};

  // Saved defaults (the More options dialog's "Default Configuration"): nothing reads them but
  // the dialog; they are what is saved under the keys the live flags are loaded from, so each
  // becomes its live flag's value at the next start.
  std::atomic<int> saved_always_on_top{0};
  std::atomic<int> saved_fix_numbers{0};
  std::atomic<int> saved_fix_special_characters{0};
  std::atomic<int> saved_fix_non_right_to_left_language{0};
  std::atomic<int> saved_auto_line_break{0};

  std::atomic<bool> debug_mode{false};

  // The product's web site (scheme and host), the base of the About dialog's links.
  SharedValue<std::string> website_base_address{std::string("https://mirvane.app")};
};

// The five check marks of the tray menu. Set by the configuration load and the reset, toggled by
// the tray handlers, read by the tray thread to draw the menu.
struct TrayFlags {
  std::atomic<bool> always_on_top_state{true};
  std::atomic<bool> fix_after_numbers_state{true};
  std::atomic<bool> fix_after_special_characters_state{true};
  std::atomic<bool> fix_after_non_right_to_left_language_state{true};
  std::atomic<bool> auto_line_break_copy_paste_state{true};
};

// What the clipboard conversion reads of the settings.
inline ConverterSettings converter_settings(const Settings& settings) {
  return {settings.auto_line_break, settings.auto_line_break_spinbox_value};
}

}  // namespace mirvane
