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
  struct Copy {
    std::u16string text;
    // The program that made the copy asked clipboard monitors to leave it alone
    // ("ExcludeClipboardContentFromMonitorProcessing", as password managers do). Never set for
    // what this program wrote itself.
    bool excluded = false;
  };
  // read_text with the copy's exclusion mark; one opening.
  virtual Copy read_copy() { return {read_text(), false}; }
  // Empties the clipboard and puts the text on it; an empty text leaves the clipboard empty.
  // The text as the user copied it, written after write_conversion, comes back with the
  // formats that call kept.
  virtual void write_text(std::u16string_view text) = 0;
  struct Conversion {
    // The copy's other formats were too large to keep: its text alone will come back.
    bool formats_dropped = false;
  };
  // Puts the conversion of the copy in its place. When the clipboard holds another program's
  // copy, its formats that are already rendered are kept first (none that the copying program
  // would have to render now), to come back with its text.
  virtual Conversion write_conversion(std::u16string_view converted) {
    write_text(converted);
    return {};
  }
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
