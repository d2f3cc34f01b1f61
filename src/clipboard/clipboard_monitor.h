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
// The clipboard is shared with every other program, which may hold it open for a moment after a
// copy (clipboard history, clipboard managers), offer formats it renders only when asked, or ask
// monitors to leave its copy alone. So the monitor writes only when it must: the swap replaces
// only what the monitor itself stored (the text as copied or its conversion, compared as text);
// anything else on the clipboard is a fresh copy, captured first. A swap that cannot be done
// now (the clipboard is busy) stays pending and is tried again at every tick until done or no
// longer wanted. A copy marked to stay out of monitors is never captured, converted or swapped.
//
// Threads: capture_copy and swap_for_window run on the watchdog thread, the refresh on the UI or
// tray thread, the start-up capture on the UI thread before the watchdog exists. The clipboard
// lock guards the texts and the pending swap; each operation runs whole under it, clipboard
// reads, conversion and writes included, and waits for nothing else while holding it.
class ClipboardMonitor {
 public:
  ClipboardMonitor(Settings& settings, AppLists& lists, ClipboardText& clipboard, const ClipboardConverter& converter,
                   ZezaViRid& zezavirid);

  // Start-up: the clipboard's text and its conversion become the first captured pair.
  void capture_at_startup();
  // The capture step of every watchdog tick: a new copy is stored with its conversion
  // (specific-apps mode), replaced by its conversion (all-apps mode) or by a picture
  // (ZezaViRid). A tick that finds the clipboard's change count and the settings it depends on
  // as they were when the step last had nothing to do returns at once without reading the
  // clipboard, so an idle tick costs microseconds whatever it holds.
  void capture_copy();
  // The swap step of a specific-apps tick, given this tick's and the previous tick's titles. A
  // change of title decides what the clipboard should hold (the conversion in a target
  // application, the text as copied elsewhere); the clipboard is read only while that is not
  // yet done, and written only when it holds the other stored text.
  void swap_for_window(const std::string& active_window_name, const std::string& last_active_window);
  // After the line-break setting changed: converts the last captured text (or the clipboard's)
  // again and puts it on the clipboard, whatever the mode.
  void refresh_clipboard_for_auto_line_break();

  struct Texts {
    std::u32string clipboard_original, clipboard_reverse, recent_value;
  };
  Texts texts() const;
  // Whether a swap decided at a change of window is still to be done.
  bool swap_pending() const;

 private:
  enum class Wanted { original, converted };

  void capture_locked(const std::u32string& text);
  // The clipboard holds the conversion from here on; says once per copy when its formats could
  // not be kept.
  void write_conversion_locked();

  // What capture_copy saw when it last ended with nothing left to do; running it again on the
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
  std::optional<Wanted> pending_swap_;
  std::optional<Settled> settled_;
};

}  // namespace mirvane
