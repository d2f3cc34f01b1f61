#pragma once

#include "platform/shell.h"
#include "settings/configuration_file.h"
#include "settings/list_files.h"

namespace mirvane {

// A list the user changed could not be saved: one message box says so and why (the program goes
// on using the change until it ends). Nothing when the save succeeded.
void tell_unsaved(MessageBoxes& boxes, const SaveFailure& failure);

// The configuration file could not be read: one message box names it, the line and what is
// wrong there, and says where the file was kept. Shown once per damage (when it was kept, or
// could not be).
void tell_damaged_configuration(MessageBoxes& boxes, const std::optional<ConfigDamage>& damage);

}  // namespace mirvane
