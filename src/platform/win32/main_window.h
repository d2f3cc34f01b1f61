#pragma once

namespace mirvane::win32 {

// The main window ("Mirvane": a Start/Stop push button and a status label) and the UI thread's
// message loop. Returns the process exit code when the window has been closed.
int run_main_window();

}  // namespace mirvane::win32
