#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace mirvane::win32 {

// Mirvane's clipboard window: a message-only window on a thread of its own that runs its
// message loop for the life of the process, created at the first call. Opening the clipboard
// with it (never with NULL, whose EmptyClipboard leaves no owner and makes SetClipboardData
// fail) makes it the owner of what Mirvane writes, and the messages the system sends an owner
// are answered at once. Null when it cannot be created.
HWND clipboard_window();

// The clipboard opened with clipboard_window(), closed when the scope ends. While another
// program holds it open, opening is tried 10 times, 10 ms apart on `clock`, then PlatformError.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(Clock& clock);
  ~OpenClipboardScope();
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// One piece of data for the clipboard, made before the clipboard is emptied: moveable global
// memory holding a copy of bytes, or an enhanced metafile. Freed unless given to the clipboard.
class ClipboardItem {
 public:
  // `extra_zero_bytes` zeros follow the bytes (a text's terminator).
  static ClipboardItem memory(UINT format, const void* bytes, std::size_t size, std::size_t extra_zero_bytes = 0);
  static ClipboardItem metafile(const std::vector<std::uint8_t>& bits);
  ~ClipboardItem();
  ClipboardItem(ClipboardItem&& other) noexcept;
  ClipboardItem& operator=(ClipboardItem&&) = delete;
  ClipboardItem(const ClipboardItem&) = delete;

  UINT format() const { return format_; }
  // SetClipboardData; on success the system owns the data.
  bool set();

 private:
  ClipboardItem(UINT format, HANDLE handle) : format_(format), handle_(handle) {}
  UINT format_;
  HANDLE handle_;
};

// The CF_UNICODETEXT block's text: its units up to the first NUL, as the format is defined (the
// whole block when it holds none).
std::u16string text_of_block(const char16_t* units, std::size_t count);

// Marks what Mirvane writes so that clipboard history and cloud sync keep the user's own copy
// rather than each conversion: "ExcludeClipboardContentFromMonitorProcessing", and
// "CanIncludeInClipboardHistory" and "CanUploadToCloudClipboard" as the DWORD 0.
void add_exclusion_marks(std::vector<ClipboardItem>& items);

// Empties the open clipboard and puts `items` on it, in order. Throws PlatformError when the
// first item or the CF_UNICODETEXT cannot be set; another one that cannot is left out.
void replace_clipboard(std::vector<ClipboardItem>& items);

// A text as Mirvane writes it alone: CF_UNICODETEXT, and the CF_LOCALE its letters call for (see
// win32_rules::clipboard_locale), so that the CF_TEXT the system makes from it is in their code page.
std::vector<ClipboardItem> text_items(std::u16string_view text);

// What can be kept of another program's copy, read from the open clipboard, without making
// the copying program render anything but the text (see win32_rules::keep_format): its text and
// locale; for a copy with no owner window, which cannot offer formats late, also every memory
// format in the order offered and an enhanced metafile. Left out in any case: the formats the
// system makes up from others (CF_TEXT, CF_OEMTEXT, CF_BITMAP, CF_METAFILEPICT and the palette
// come back from CF_UNICODETEXT, CF_DIB and the metafile), handles private to their owner
// (CF_OWNERDISPLAY, the display and private ranges), the OLE formats that hand out the copying
// program's live objects, and Mirvane's own marks. A copy beyond 64 MiB in all keeps its text
// alone, and says so.
class ClipboardSnapshot {
 public:
  static ClipboardSnapshot take();
  // The text of its CF_UNICODETEXT, read as read_text reads it.
  const std::u16string& text() const { return text_; }
  // Its other formats were too large to keep.
  bool formats_dropped() const { return formats_dropped_; }
  // Fresh copies of the formats, to be set in order.
  std::vector<ClipboardItem> items() const;

 private:
  struct Format {
    UINT format;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Format> formats_;
  std::u16string text_;
  bool formats_dropped_ = false;
};

// Whether the clipboard's copy, another program's, carries the mark asking monitors to leave it
// alone. The clipboard must be open.
bool copy_is_excluded();

}  // namespace mirvane::win32
