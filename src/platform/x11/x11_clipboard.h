#pragma once

#include <memory>

#include "base/clock.h"
#include "platform/clipboard.h"

namespace mirvane::x11 {

// The CLIPBOARD selection. Reading asks the owner for UTF8_STRING (INCR for large texts, up to
// 64 MiB); writing makes us the owner, with a server time stamp, of the text or of the
// pictures. A thread of our own (started at first use, with its own connection and window)
// answers other programs' requests: TARGETS, TIMESTAMP, UTF8_STRING, text/plain;charset=utf-8,
// STRING (Latin-1), or image/png and image/bmp, by INCR where a property cannot hold it whole.
// change_count() counts XFixes notifications of a new owner. An X selection dies with its
// owner, so hand_off() gives ours to the clipboard manager (CLIPBOARD_MANAGER, SAVE_TARGETS) at
// exit.
//
// Any thread; reads are serialised by their own lock, the owned contents by another. Failures
// (no server, an owner that does not answer within a second) throw PlatformError.
class X11Clipboard final : public ClipboardText, public PictureClipboard {
 public:
  X11Clipboard();
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  std::u16string read_text() override;
  void write_text(std::u16string_view text) override;
  std::uint32_t change_count() override;
  // PNG as image/png; the CF_DIB-style bitmap as an image/bmp file.
  void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) override;
  // Exit: while we own the clipboard, asks the clipboard manager to take its contents and
  // serves it until it has (bounded). Never throws.
  void hand_off() noexcept;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::x11
