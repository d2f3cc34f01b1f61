#pragma once

#include "platform/clipboard.h"
#include "base/clock.h"

namespace mirvane::win32 {

// The system clipboard. Each call opens and closes it (closed on every path); while another
// program holds it open, opening is tried 10 times, 10 ms apart on `clock`, before the call
// fails with PlatformError. Any thread.
//
// read_text keeps every UTF-16 unit of the CF_UNICODETEXT block up to its final terminator, so a
// text with embedded NULs comes back whole; the NULs that end the block (the terminator and the
// padding of a block larger than its text) are dropped. A block without any NUL is taken whole.
class Win32ClipboardText final : public ClipboardText {
 public:
  explicit Win32ClipboardText(Clock& clock) : clock_(clock) {}
  std::u16string read_text() override;
  void write_text(std::u16string_view text) override;

 private:
  Clock& clock_;
};

// The "PNG" format (RegisterClipboardFormat) and CF_DIB; same opening rule.
class Win32PictureClipboard final : public PictureClipboard {
 public:
  explicit Win32PictureClipboard(Clock& clock) : clock_(clock) {}
  void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) override;

 private:
  Clock& clock_;
};

}  // namespace mirvane::win32
