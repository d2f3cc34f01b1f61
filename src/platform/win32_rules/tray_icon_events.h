#pragma once

#include <cstdint>

namespace mirvane::win32_rules {

// The notification icon's events as Windows numbers them.
inline constexpr std::uint32_t kWmContextMenu = 0x007B, kWmLButtonUp = 0x0202, kWmRButtonUp = 0x0205,
                               kNinSelect = 0x0400, kNinKeySelect = 0x0401;

enum class TrayIconAction { none, menu, default_entry };

// What an icon event asks for. With NOTIFYICON_VERSION_4 the shell reports the menu as
// WM_CONTEXTMENU (from the mouse and the keyboard alike) and a selection as NIN_SELECT or
// NIN_KEYSELECT; the raw clicks come too and are then left alone, so nothing runs twice. Enter
// on the icon sends NIN_KEYSELECT twice in a row: one within 500 ms of the last is dropped.
// Without version 4, the raw clicks decide. Times in ms, as the messages carry them.
class TrayIconEvents {
 public:
  TrayIconAction on_event(bool version4, std::uint32_t event, std::uint32_t time) {
    if (!version4) {
      if (event == kWmRButtonUp || event == kWmContextMenu) return TrayIconAction::menu;
      if (event == kWmLButtonUp) return TrayIconAction::default_entry;
      return TrayIconAction::none;
    }
    if (event == kWmContextMenu) return TrayIconAction::menu;
    if (event == kNinSelect) return TrayIconAction::default_entry;
    if (event == kNinKeySelect) {
      const bool repeat = key_select_seen_ && time - last_key_select_ < 500;
      key_select_seen_ = true;
      last_key_select_ = time;
      return repeat ? TrayIconAction::none : TrayIconAction::default_entry;
    }
    return TrayIconAction::none;
  }

 private:
  bool key_select_seen_ = false;
  std::uint32_t last_key_select_ = 0;
};

}  // namespace mirvane::win32_rules
