#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include "base/platform_error.h"
#include "platform/win32/win32_clipboard_formats.h"
#include "platform/win32/win32_error.h"

namespace mirvane::win32 {

namespace {

// The open clipboard's Unicode text.
std::u16string open_clipboard_text() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) throw_last_error("GetClipboardData(CF_UNICODETEXT)");
  const auto* units = static_cast<const char16_t*>(GlobalLock(data));
  if (!units) throw_last_error("GlobalLock");
  struct Unlock {
    HANDLE data;
    ~Unlock() { GlobalUnlock(data); }
  } unlock{data};
  return text_of_block(units, GlobalSize(data) / sizeof(char16_t));
}

}  // namespace

std::u16string Win32ClipboardText::read_text() {
  OpenClipboardScope open(clock_);
  return open_clipboard_text();
}

ClipboardText::Copy Win32ClipboardText::read_copy() {
  OpenClipboardScope open(clock_);
  return {open_clipboard_text(), copy_is_excluded()};
}

void Win32ClipboardText::write_text(std::u16string_view text) {
  std::lock_guard lock(copy_lock_);
  OpenClipboardScope open(clock_);
  std::vector<ClipboardItem> items;
  if (!text.empty()) {
    items = copy_ && !copy_->text().empty() && copy_->text() == text ? copy_->items() : text_items(text);
    add_exclusion_marks(items);
  }
  replace_clipboard(items);
}

ClipboardText::Conversion Win32ClipboardText::write_conversion(std::u16string_view converted) {
  std::lock_guard lock(copy_lock_);
  OpenClipboardScope open(clock_);
  Conversion result;
  // What another program put there is the user's copy, to be put back when its own text is
  // written again; what Mirvane wrote keeps the copy kept before.
  if (GetClipboardOwner() != clipboard_window()) {
    copy_ = std::make_shared<ClipboardSnapshot>(ClipboardSnapshot::take());
    result.formats_dropped = copy_->formats_dropped();
  }
  std::vector<ClipboardItem> items;
  if (!converted.empty()) {
    items = text_items(converted);
    add_exclusion_marks(items);
  }
  replace_clipboard(items);
  return result;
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
