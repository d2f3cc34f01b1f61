#include "ui/save_failure_notice.h"

#include <exception>
#include <string>

#include "base/logging.h"

namespace mirvane {

void tell_unsaved(MessageBoxes& boxes, const SaveFailure& failure) {
  if (!failure) return;
  try {
    boxes.show_error("Mirvane", "Your change could not be saved. Mirvane goes on using it until it ends.\n\n" + *failure);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not say that a change was not saved: ") + e.what());
  }
}

}  // namespace mirvane
