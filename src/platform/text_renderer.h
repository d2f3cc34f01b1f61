#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirvane {

// The script of a picture's text: the renderer makes the font with the system's character set
// for it.
enum class FontScript { Hebrew, Arabic };

// Where each line of a picture's text sits between the margins.
enum class TextAlignment { Left, Center, Right };

// The operating system's text renderer (GDI on Windows), as the picture renderer uses it.
struct LogFont {
  int height = 0;       // lfHeight
  int weight = 400;     // lfWeight
  int quality = 4;      // lfQuality
  FontScript script = FontScript::Hebrew;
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
  int charset = 0;  // the character set the font was made with, as the system numbers it
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  // The system DPI, or 0 or less when it is not available.
  virtual int system_dpi() = 0;
  // One drawing session, the text laid out in right-to-left reading order with "&" as an
  // ordinary character: measures `text` in (0, 0, 4096, 4096), asks `size_for` for the picture
  // size, fills it white and draws the text in black into (8, 8, width - 8, height - 8), each
  // line placed by `alignment` and nothing clipped, then reads the pixels back. Every object it
  // creates is released on every path. Throws PlatformError.
  virtual RenderedPixels render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                                const std::function<PictureSize(const TextRect&)>& size_for) = 0;
};

}  // namespace mirvane
