#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mirvane {

// The clipboard as Unicode text. Texts are UTF-16 exactly as the system holds them: they may
// contain unpaired surrogates and NULs. Failures (the clipboard cannot be opened) throw
// PlatformError.
class ClipboardText {
 public:
  virtual ~ClipboardText() = default;
  // The clipboard's Unicode text; empty when it holds no text (for instance only pictures).
  virtual std::u16string read_text() = 0;
  // Empties the clipboard and puts the text on it; an empty text leaves the clipboard empty.
  virtual void write_text(std::u16string_view text) = 0;
  // A number that changes whenever the clipboard's contents change, by any program (this one
  // included), without opening the clipboard; 0 when the system cannot say, and then callers
  // read it every time.
  virtual std::uint32_t change_count() { return 0; }
};

// The clipboard with picture formats: replaces its contents with exactly a "PNG" format and a
// CF_DIB (BITMAPINFOHEADER followed by rows, bottom row first). Throws PlatformError.
class PictureClipboard {
 public:
  virtual ~PictureClipboard() = default;
  virtual void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) = 0;
};

}  // namespace mirvane
