#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "settings/lists.h"
#include "settings/settings.h"
#include "text/clipboard_converter.h"
#include "clipboard/zezavirid.h"

namespace mirvane {

// The clipboard side of copy and paste: keeps the text the user last copied with its converted
// form, and decides what the clipboard holds (the converted form while a target application is
// in front in specific-apps mode, every copied text converted in all-apps mode, a picture for
// pointed text when ZezaViRid is enabled).
//
// Threads: copy_and_paste and clipboard_swap_step run on the watchdog thread, the refresh on the
// UI or tray thread, the start-up capture on the UI thread before the watchdog exists. The
// clipboard lock guards the three texts; each operation runs whole under it, clipboard reads,
// conversion and writes included, and waits for nothing else while holding it.
class ClipboardMonitor {
 public:
  ClipboardMonitor(Settings& settings, AppLists& lists, ClipboardText& clipboard, const ClipboardConverter& converter,
                   ZezaViRid& zezavirid);

  // Start-up: the clipboard's text and its conversion become the first captured pair.
  void capture_at_startup();
  // The capture step of every watchdog tick. A tick that finds the clipboard's change count and
  // the settings it depends on as they were when the step last had nothing to do returns at
  // once without reading the clipboard, so an idle tick costs microseconds whatever it holds.
  void copy_and_paste();
  // The swap step of a specific-apps tick: titles are this tick's and the previous tick's. The
  // clipboard is read only when the title changed.
  void clipboard_swap_step(const std::string& active_window_name, const std::string& last_active_window);
  // After the line-break setting changed: converts the last captured text (or the clipboard's)
  // again and puts it on the clipboard, whatever the mode.
  void refresh_clipboard_for_auto_line_break();

  struct Texts {
    std::u32string clipboard_original, clipboard_reverse, recent_value;
  };
  Texts texts() const;

 private:
  std::u32string read_locked();
  void write_locked(const std::u32string& text);

  // What copy_and_paste saw when it last ended with nothing left to do; running it again on the
  // same clipboard with the same settings would change nothing.
  struct Settled {
    std::uint32_t change_count = 0;
    bool all_apps = false;
    bool textpic = false;
    bool operator==(const Settled&) const = default;
  };

  Settings& settings_;
  AppLists& lists_;
  ClipboardText& clipboard_;
  const ClipboardConverter& converter_;
  ZezaViRid& zezavirid_;

  mutable std::mutex clipboard_lock_;
  std::u32string clipboard_original_;
  std::u32string clipboard_reverse_;
  std::u32string recent_value_;
  std::optional<Settled> settled_;
};

}  // namespace mirvane
