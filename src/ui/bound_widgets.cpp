/*
 * Maps each check button to its setting in one place, so reading, writing and drawing agree on it.
 * The 0/1 options and the live auto line break flag differ in type, so a null pointer from the
 * lookup stands for the flag.
 */
#include "ui/bound_widgets.h"

namespace mirvane {
namespace {

// The 0/1 setting behind each check button but the last, which is the live boolean.
template <class S>
auto int_setting(S& s, DialogCheck check) -> decltype(&s.textpic_enabled) {
  // S is deduced as const or plain Settings, which makes the result a pointer to const or to a
  // writable field; each field returned must have the type of textpic_enabled.
  switch (check) {
    case DialogCheck::tashkeel_in_copy_paste: return &s.tashkeel_in_copy_paste;
    case DialogCheck::tashkeel_in_continuous_writing: return &s.tashkeel_in_continuous_writing;
    case DialogCheck::always_on_top_value: return &s.saved_always_on_top;
    case DialogCheck::fix_numbers_value: return &s.saved_fix_numbers;
    case DialogCheck::fix_special_characters_value: return &s.saved_fix_special_characters;
    case DialogCheck::fix_non_right_to_left_language_value:
      return &s.saved_fix_non_right_to_left_language;
    case DialogCheck::auto_line_break_value: return &s.saved_auto_line_break;
    case DialogCheck::start_in_running_mode: return &s.start_in_running_mode;
    case DialogCheck::start_minimized: return &s.start_minimized;
    case DialogCheck::textpic_enabled: return &s.textpic_enabled;
    case DialogCheck::auto_line_break: return nullptr;
  }
  return nullptr;
}

}  // namespace

bool bound_check(const Settings& settings, DialogCheck check) {
  if (const auto* value = int_setting(settings, check)) return value->load() != 0;
  return settings.auto_line_break.load();
}

void set_bound_check(Settings& settings, DialogCheck check, bool on) {
  if (auto* value = int_setting(settings, check))
    *value = on ? 1 : 0;
  else
    settings.auto_line_break = on;
}

void show_bound_values(const Settings& settings, DialogWidgets& widgets) {
  // The index doubles as the enum value, so the checks must number from 0 without gaps.
  for (std::size_t i = 0; i < kDialogCheckCount; ++i)
    widgets.checks[i] = bound_check(settings, static_cast<DialogCheck>(i));
  // A radio is set only for exactly 1.
  widgets.radios = {settings.optimize_for_arabic.load() == 1, settings.optimize_for_kurdish.load() == 1,
                    settings.interact_all_apps.load() == 1, settings.interact_with_specific_apps.load() == 1};
}

}  // namespace mirvane
