#pragma once

#include <atomic>
#include <string>

#include "base/shared_value.h"
#include "text/converter_settings.h"

namespace mirvane {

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
  SharedValue<std::string> textpic_font{std::string("David")};
  std::atomic<int> textpic_size{24};
  std::atomic<int> textpic_dpi{96};
  std::atomic<int> textpic_bg_transparent{1};
  std::atomic<int> textpic_align{2};

  // Modes and start-up.
  std::atomic<int> interact_all_apps{0};
  std::atomic<int> interact_with_specific_apps{1};  // derived: complement of interact_all_apps
  std::atomic<int> start_in_running_mode{0};
  std::atomic<int> start_minimized{0};

  // Live flags.
  std::atomic<bool> always_on_top{true};
  std::atomic<bool> interact_with_numbers_continuous_writing{true};
  std::atomic<bool> interact_with_special_characters_continuous_writing{true};
  std::atomic<bool> interact_with_non_right_to_left_language_continuous_writing{true};

  // Default settings: saved to the keys the live flags above are loaded from.
  std::atomic<int> always_on_top_value{0};
  std::atomic<int> interact_with_numbers_continues_writing_value{0};
  std::atomic<int> interact_with_special_characters_continues_writing_value{0};
  std::atomic<int> interact_with_non_right_to_left_language_continues_writing_value{0};
  std::atomic<int> auto_line_break_value{0};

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
