// Mirvane.exe: the Windows program.
#include "platform/win32/main_window.h"

int main() { return mirvane::win32::run_main_window(); }
