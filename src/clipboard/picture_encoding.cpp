/*
 * Encodes an RGBA picture either as PNG or as clipboard bitmap data. Both encoders validate the
 * buffer first, since the later pointer arithmetic relies on its exact size, and both store the
 * resolution in pixels per metre. The PNG path lets stb produce the file and then splices in a
 * resolution chunk; the bitmap path writes header and rows by hand. PNG numbers are big-endian and
 * bitmap numbers little-endian, hence the separate put helpers.
 */
#include "clipboard/picture_encoding.h"

#include <array>
#include <cmath>
#include <stdexcept>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace mirvane {
namespace {

// The CRC-32 that PNG chunks require, taken a byte at a time through a table built on the first
// call. Empty input gives 0; the ASCII digits "123456789" give 0xCBF43926.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.insert(v.end(), {std::uint8_t(x >> 24), std::uint8_t(x >> 16), std::uint8_t(x >> 8), std::uint8_t(x)});
}
void put_le16(std::vector<std::uint8_t>& v, std::uint32_t x) { v.insert(v.end(), {std::uint8_t(x), std::uint8_t(x >> 8)}); }
void put_le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.insert(v.end(), {std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16), std::uint8_t(x >> 24)});
}

// An inch is 0.0254 m: 96 dpi is 3779.53, rounded to 3780.
std::uint32_t pixels_per_metre(int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

// Receives encoder output from stb; context is the target vector. It appends, so the output may
// arrive in several pieces.
void collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// The factors are widened before multiplying, so large dimensions do not overflow int. A 2 x 3
// picture needs exactly 24 bytes.
void check_size(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    throw std::runtime_error("picture has no pixels or a wrong buffer size");
}

}  // namespace

std::vector<std::uint8_t> encode_png(const RgbaImage& image, int dpi) {
  check_size(image);
  std::vector<std::uint8_t> png;
  // The minimum of 33 bytes keeps the insertion position below inside the vector.
  if (!stbi_write_png_to_func(collect, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4) ||
      png.size() < 33)
    throw std::runtime_error("PNG encoding failed");
  // pHYs goes right after IHDR (8-byte signature + 25-byte IHDR chunk).
  std::vector<std::uint8_t> chunk;
  // Length of the data alone: two 4-byte resolutions and the unit byte.
  put_be32(chunk, 9);
  chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
  put_be32(chunk, pixels_per_metre(dpi));
  put_be32(chunk, pixels_per_metre(dpi));
  chunk.push_back(1);  // unit: metre
  // The checksum covers type and data but not the length field, so it skips 4 bytes and takes the
  // remaining 13.
  put_be32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

std::vector<std::uint8_t> encode_dib(const RgbaImage& image, int dpi) {
  check_size(image);
  // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16, width 4 needs 12 and stays
  // at 12.
  const std::size_t row = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  const std::size_t size_image = row * static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> dib;
  dib.reserve(40 + size_image);
  put_le32(dib, 40);
  put_le32(dib, static_cast<std::uint32_t>(image.width));
  put_le32(dib, static_cast<std::uint32_t>(image.height));
  put_le16(dib, 1);
  put_le16(dib, 24);
  put_le32(dib, 0);  // BI_RGB
  put_le32(dib, static_cast<std::uint32_t>(size_image));
  put_le32(dib, pixels_per_metre(dpi));
  put_le32(dib, pixels_per_metre(dpi));
  // No palette entries are declared; 24-bit pixels carry their colour directly.
  put_le32(dib, 0);
  put_le32(dib, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* p = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
    const std::size_t start = dib.size();
    // Bitmap pixels are stored blue, green, red.
    for (int x = 0; x < image.width; ++x, p += 4) dib.insert(dib.end(), {p[2], p[1], p[0]});
    // Fills the row with zeros up to its padded length, one byte for width 5.
    dib.resize(start + row, 0);
  }
  return dib;
}

}  // namespace mirvane
