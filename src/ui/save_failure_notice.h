#pragma once

#include "platform/shell.h"
#include "settings/list_files.h"

namespace mirvane {

// A list the user changed could not be saved: one message box says so and why (the program goes
// on using the change until it ends). Nothing when the save succeeded.
void tell_unsaved(MessageBoxes& boxes, const SaveFailure& failure);

}  // namespace mirvane
