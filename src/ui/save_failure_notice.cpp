/*
 * Turns a failed save or an unreadable settings file into one error box. An exception from showing
 * the box is logged and goes no further, so a caller can carry on with its own work, as closing
 * More options does.
 */
#include "ui/save_failure_notice.h"

#include <exception>
#include <string>

#include "base/logging.h"
#include "settings/data_files.h"

namespace mirvane {

void tell_unsaved(MessageBoxes& boxes, const SaveFailure& failure) {
  if (!failure) return;
  try {
    boxes.show_error("Mirvane", "Your change could not be saved. Mirvane goes on using it until it ends.\n\n" + *failure);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not say that a change was not saved: ") + e.what());
  }
}

void tell_damaged_configuration(MessageBoxes& boxes, const std::optional<ConfigDamage>& damage) {
  // Damage that was neither newly kept nor failed to be kept gives no box.
  if (!damage || (!damage->newly_kept && !damage->keep_failure)) return;
  std::string text = "Mirvane cannot read its settings file " + quoted_path(damage->file) + ": line " +
                     std::to_string(damage->line) + ", " + damage->what + ".\n\n";
  // A keep failure decides the wording: the backup path is named only when there is none.
  if (damage->keep_failure)
    text += "The file could not be kept (" + *damage->keep_failure +
            "), so Mirvane leaves it as it is and cannot save your settings in it.";
  else
    text += "It is kept as it was in " + quoted_path(damage->backup) +
            ". Mirvane starts with the settings it could read, and the next change you save writes them "
            "in a new file.";
  try {
    boxes.show_error("Mirvane", text);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

}  // namespace mirvane
