#pragma once

#include "base/debug_logging.h"
#include "platform/shell.h"

namespace mirvane {

// The first step of exit: with `debug_mode` on and a debug log open, an information box
// "Debug Mode — Mirvane" naming the file; returns when the user has closed it. A failure to
// show it is ignored.
void show_debug_exit_notice(const DebugLogging& debug_logging, bool debug_mode, MessageBoxes& boxes);

}  // namespace mirvane
