#pragma once

#include "platform/ui_views.h"
#include "settings/settings.h"

namespace mirvane {

// The check and radio buttons bound to a setting: a change reaches the setting at once, and
// the widget shows the setting (ticked while it is nonzero).
bool bound_check(const Settings& settings, DialogCheck check);
void set_bound_check(Settings& settings, DialogCheck check, bool on);
// Copies every bound check and radio value into `widgets`.
void show_bound_values(const Settings& settings, DialogWidgets& widgets);

}  // namespace mirvane
