/*
 * Names the dialogs and reads the ticks of check entries, turning a failed reading into a logged
 * warning and no tick.
 */
#include "platform/ui_views.h"

#include <exception>
#include <string>

#include "base/logging.h"

namespace mirvane {

const char* dialog_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return "more_options";
    case DialogKind::apps_list: return "apps_list";
    case DialogKind::insert: return "insert";
    case DialogKind::auto_line_break: return "auto_line_break";
    case DialogKind::about: return "about";
  }
  return "?";
}

bool shows_tick(const MenuEntry& entry, std::string_view menu) noexcept {
  if (entry.kind != MenuEntry::Kind::check || !entry.checked) return false;
  // The function is noexcept, so an exception leaving `checked` would end the program; the second
  // handler takes those not derived from std::exception.
  try {
    return entry.checked();
  } catch (const std::exception& e) {
    log_warning("Could not read a " + std::string(menu) + " check mark: " + e.what());
  } catch (...) {
    log_warning("Could not read a " + std::string(menu) + " check mark");
  }
  return false;
}

}  // namespace mirvane
