#pragma once

#include <string_view>

#include "platform/ui_views.h"
#include "settings/settings.h"

namespace mirvane {

// The check and radio buttons bound to a setting: a change reaches the setting at once, and
// the widget shows the setting (ticked while it is nonzero). A check box is named by the field
// it shows (settings/setting_table.h).
bool bound_check(const Settings& settings, std::string_view check);
// Returns whether the check box shows a live flag; throws std::invalid_argument for a name no
// check box has.
bool set_bound_check(Settings& settings, std::string_view check, bool on);
// Copies every bound check and radio value into `widgets`.
void show_bound_values(const Settings& settings, DialogWidgets& widgets);

}  // namespace mirvane
