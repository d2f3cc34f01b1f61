/*
 * Maps each dialog kind to a fixed name; a value outside the enumerators leaves the switch and
 * yields "?".
 */
#include "platform/ui_views.h"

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

}  // namespace mirvane
