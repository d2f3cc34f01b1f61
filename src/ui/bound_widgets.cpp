/*
 * Links check box names to the atomic settings behind them. Reading and writing both look the name
 * up through bound_setting, which also tells whether the box stands for a setting's live flag or
 * its stored field, and then branch on that answer.
 */
#include "ui/bound_widgets.h"

#include <stdexcept>
#include <string>

#include "settings/setting_table.h"

namespace mirvane {
namespace {

const Setting& bound_setting(std::string_view check, bool& live) {
  const Setting* s = checked_setting(check, &live);
  if (!s) throw std::invalid_argument("No check box shows '" + std::string(check) + "'");
  return *s;
}

bool shown_value(const Settings& settings, const Setting& s, bool live) {
  // `live` is tested first because one setting can have two boxes. An int field counts as ticked
  // for any nonzero value, so 2 shows a tick, while set_bound_check stores just 1 or 0.
  if (live) return (settings.*s.live).load();
  if (const auto* f = std::get_if<IntField>(&s.field)) return (settings.*(*f)).load() != 0;
  return (settings.*std::get<BoolField>(s.field)).load();
}

}  // namespace

bool bound_check(const Settings& settings, std::string_view check) {
  bool live = false;
  const Setting& s = bound_setting(check, live);
  return shown_value(settings, s, live);
}

bool set_bound_check(Settings& settings, std::string_view check, bool on) {
  bool live = false;
  const Setting& s = bound_setting(check, live);
  if (live)
    settings.*s.live = on;
  else if (const auto* f = std::get_if<IntField>(&s.field))
    settings.*(*f) = on ? 1 : 0;
  else
    settings.*std::get<BoolField>(s.field) = on;
  return live;
}

void show_bound_values(const Settings& settings, DialogWidgets& widgets) {
  for (const Setting& s : settings_table()) {
    if (s.dialog_check) widgets.checks[s.name] = shown_value(settings, s, false);
    if (s.live_dialog_check) widgets.checks[s.live_name] = shown_value(settings, s, true);
  }
  // Unlike the checks, a radio button is on only when its setting is exactly 1.
  widgets.radios = {settings.optimize_for_arabic.load() == 1, settings.optimize_for_kurdish.load() == 1,
                    settings.interact_all_apps.load() == 1, settings.interact_with_specific_apps.load() == 1};
}

}  // namespace mirvane
