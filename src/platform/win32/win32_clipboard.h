#pragma once

#include <memory>
#include <mutex>

#include "platform/clipboard.h"
#include "base/clock.h"

namespace mirvane::win32 {

class ClipboardSnapshot;

// The system clipboard. Each call opens and closes it (closed on every path) with Mirvane's own
// clipboard window; while another program holds it open, opening is tried 10 times, 10 ms apart
// on `clock`, before the call fails with PlatformError. What is written is complete before the
// clipboard is emptied, and it is marked to stay out of clipboard history and cloud sync.
// Any thread.
//
// read_text gives the CF_UNICODETEXT block's text up to its first NUL (the whole block when it
// has none).
//
// write_conversion over a copy that another program made keeps what it can of that copy (see
// ClipboardSnapshot); writing the copy's own text again puts it back, so swapping back to the
// text as copied brings its other formats with it where they could be kept. Any other text goes
// on alone with its CF_LOCALE: formats such as HTML or RTF hold the copy's text unconverted, and
// an application that prefers them would paste that instead of the conversion.
class Win32ClipboardText final : public ClipboardText {
 public:
  explicit Win32ClipboardText(Clock& clock) : clock_(clock) {}
  std::u16string read_text() override;
  Copy read_copy() override;
  void write_text(std::u16string_view text) override;
  Conversion write_conversion(std::u16string_view converted) override;
  // GetClipboardSequenceNumber (win32_clipboard_sequence.cpp).
  std::uint32_t change_count() override;

 private:
  Clock& clock_;
  mutable std::mutex copy_lock_;  // guards copy_
  std::shared_ptr<const ClipboardSnapshot> copy_;
};

// The "PNG" format (RegisterClipboardFormat) and CF_DIB; same opening rule and marks.
class Win32PictureClipboard final : public PictureClipboard {
 public:
  explicit Win32PictureClipboard(Clock& clock) : clock_(clock) {}
  void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) override;

 private:
  Clock& clock_;
};

}  // namespace mirvane::win32
