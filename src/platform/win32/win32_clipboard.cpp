#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include <cstring>

#include "base/platform_error.h"
#include "platform/win32/win32_error.h"

namespace mirvane::win32 {
namespace {

constexpr int kOpenTries = 10;
constexpr Clock::Millis kOpenRetryDelay{10};

// The clipboard opened with no owner window, closed when the scope ends.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(Clock& clock) {
    for (int attempt = 1;; ++attempt) {
      if (OpenClipboard(nullptr)) return;
      if (attempt == kOpenTries) throw_last_error("OpenClipboard");
      clock.sleep_for(kOpenRetryDelay);
    }
  }
  ~OpenClipboardScope() { CloseClipboard(); }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// Moveable global memory holding a copy of `bytes`; freed unless released to the clipboard.
class GlobalBlock {
 public:
  GlobalBlock(const void* bytes, std::size_t size, std::size_t extra_zero_bytes = 0) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE, size + extra_zero_bytes);
    if (!handle_) throw_last_error("GlobalAlloc");
    void* p = GlobalLock(handle_);
    if (!p) {
      GlobalFree(handle_);
      throw_last_error("GlobalLock");
    }
    if (size) std::memcpy(p, bytes, size);
    std::memset(static_cast<char*>(p) + size, 0, extra_zero_bytes);
    GlobalUnlock(handle_);
  }
  ~GlobalBlock() {
    if (handle_) GlobalFree(handle_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  // SetClipboardData; on success the system owns the memory.
  void set_as(UINT format) {
    if (!SetClipboardData(format, handle_)) throw_last_error("SetClipboardData");
    handle_ = nullptr;
  }

 private:
  HGLOBAL handle_ = nullptr;
};

void empty_clipboard() {
  if (!EmptyClipboard()) throw_last_error("EmptyClipboard");
}

}  // namespace

std::u16string Win32ClipboardText::read_text() {
  OpenClipboardScope open(clock_);
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) throw_last_error("GetClipboardData(CF_UNICODETEXT)");
  const auto* units = static_cast<const char16_t*>(GlobalLock(data));
  if (!units) throw_last_error("GlobalLock");
  struct Unlock {
    HANDLE data;
    ~Unlock() { GlobalUnlock(data); }
  } unlock{data};
  std::size_t n = GlobalSize(data) / sizeof(char16_t);
  std::size_t end = n;
  while (end > 0 && units[end - 1] != u'\0') --end;  // past the final terminator
  if (end == 0) end = n + 1;                          // no terminator at all: the whole block
  n = end - 1;
  while (n > 0 && units[n - 1] == u'\0') --n;
  return std::u16string(units, n);
}

void Win32ClipboardText::write_text(std::u16string_view text) {
  OpenClipboardScope open(clock_);
  empty_clipboard();
  if (text.empty()) return;
  GlobalBlock block(text.data(), text.size() * sizeof(char16_t), sizeof(char16_t));
  block.set_as(CF_UNICODETEXT);
}

void Win32PictureClipboard::put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) {
  const UINT png_format = RegisterClipboardFormatW(L"PNG");
  if (png_format == 0) throw_last_error("RegisterClipboardFormatW(PNG)");
  GlobalBlock png_block(png.data(), png.size());
  GlobalBlock dib_block(dib.data(), dib.size());
  OpenClipboardScope open(clock_);
  empty_clipboard();
  png_block.set_as(png_format);
  dib_block.set_as(CF_DIB);
}

}  // namespace mirvane::win32
