#pragma once

#include <cstdint>
#include <vector>

namespace mirvane {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

// PNG, RGBA 8 bits per channel, with a pHYs chunk giving `dpi` pixels per inch. Throws
// std::runtime_error when encoding fails.
std::vector<std::uint8_t> encode_png(const RgbaImage& image, int dpi);

// CF_DIB data of a 24-bit picture: a BITMAPINFOHEADER (biHeight positive: rows bottom first,
// each padded to 4 bytes) with `dpi` in its resolution fields, then the rows. This is a BMP
// file without its 14-byte file header. The alpha of `image` is ignored.
std::vector<std::uint8_t> encode_dib(const RgbaImage& image, int dpi);

}  // namespace mirvane
