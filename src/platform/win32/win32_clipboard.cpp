/*
 * Reads and writes the clipboard as text, and writes pictures as PNG and DIB together. Each
 * operation holds an OpenClipboardScope while it touches the clipboard, and both writers hand a
 * complete item list to replace_clipboard. write_text also keeps a snapshot of what another
 * program had copied, in copy_ under copy_lock_.
 */
#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include "base/platform_error.h"
#include "platform/win32/win32_clipboard_formats.h"
#include "platform/win32/win32_error.h"

namespace mirvane::win32 {

std::u16string Win32ClipboardText::read_text() {
  OpenClipboardScope open(clock_);
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) throw_last_error("GetClipboardData(CF_UNICODETEXT)");
  const auto* units = static_cast<const char16_t*>(GlobalLock(data));
  if (!units) throw_last_error("GlobalLock");
  // Declared after the scope, so the block is unlocked before the scope ends, also when building
  // the string throws.
  struct Unlock {
    HANDLE data;
    ~Unlock() { GlobalUnlock(data); }
  } unlock{data};
  // GlobalSize may exceed the size first asked for, so this count is an upper limit: 12 bytes
  // allow 6 units.
  return text_of_block(units, GlobalSize(data) / sizeof(char16_t));
}

void Win32ClipboardText::write_text(std::u16string_view text) {
  std::lock_guard lock(copy_lock_);
  OpenClipboardScope open(clock_);
  // What another program put there is the user's copy: kept whole, to be put back when its own
  // text is written again.
  if (GetClipboardOwner() != clipboard_window()) copy_ = std::make_shared<ClipboardSnapshot>(ClipboardSnapshot::take());
  std::vector<ClipboardItem> items;
  if (!text.empty()) {
    // Writing back the same text restores every item of the snapshot, not just the plain text.
    // Empty text skips all this and passes an empty list, without marks.
    if (copy_ && !copy_->text().empty() && copy_->text() == text) {
      items = copy_->items();
    } else {
      items.push_back(ClipboardItem::memory(CF_UNICODETEXT, text.data(), text.size() * sizeof(char16_t), sizeof(char16_t)));
    }
    add_exclusion_marks(items);
  }
  replace_clipboard(items);
}

void Win32PictureClipboard::put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) {
  const UINT png_format = RegisterClipboardFormatW(L"PNG");
  if (png_format == 0) throw_last_error("RegisterClipboardFormatW(PNG)");
  std::vector<ClipboardItem> items;
  items.push_back(ClipboardItem::memory(png_format, png.data(), png.size()));
  items.push_back(ClipboardItem::memory(CF_DIB, dib.data(), dib.size()));
  add_exclusion_marks(items);
  // Opened only once the items are ready, so other programs are kept off the clipboard as briefly
  // as possible.
  OpenClipboardScope open(clock_);
  replace_clipboard(items);
}

}  // namespace mirvane::win32
