#include <windows.h>

#include "platform/win32/win32_clipboard.h"

namespace mirvane::win32 {

// The system counts every change of the clipboard's contents; reading the count needs no
// opening, so an idle poll costs nothing whatever the clipboard holds.
std::uint32_t Win32ClipboardText::change_count() { return static_cast<std::uint32_t>(GetClipboardSequenceNumber()); }

}  // namespace mirvane::win32
