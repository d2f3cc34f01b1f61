#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirvane {

// The operating system's text renderer (GDI on Windows), as the picture renderer uses it.
struct LogFont {
  int height = 0;       // lfHeight
  int weight = 400;     // lfWeight
  int quality = 4;      // lfQuality
  int charset = 177;    // lfCharSet
  std::u16string face;  // at most 31 UTF-16 units
};

struct TextRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct PictureSize {
  int width = 1, height = 1;
};

// Rows top first, 4 bytes a pixel: blue, green, red, ignored.
struct RenderedPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgrx;
  bool pixel_read_failed = false;  // GetDIBits returned 0: the buffer stayed all zero
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  // The system DPI, or 0 or less when it is not available.
  virtual int system_dpi() = 0;
  // One drawing session: measures `text` in (0, 0, 4096, 4096) with `measure_flags`, asks
  // `size_for` for the picture size, fills it white and draws the text in black into
  // (8, 8, width - 8, height - 8) with `draw_flags`, then reads the pixels back. Every object it
  // creates is released on every path. Throws PlatformError.
  virtual RenderedPixels render(const LogFont& font, const std::u16string& text, unsigned measure_flags,
                                unsigned draw_flags, const std::function<PictureSize(const TextRect&)>& size_for) = 0;
};

}  // namespace mirvane
