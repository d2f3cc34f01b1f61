#include "platform/win32/win32_image.h"

#include <algorithm>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <fstream>
#include <iterator>
#include <vector>

namespace mirvane::win32 {
HBITMAP create_dib_section(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

HBITMAP load_bitmap(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, so the loop below can rely on four bytes
  // per pixel. The deleter frees the pixels on every return.
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels || width <= 0 || height <= 0) return nullptr;

  void* bits = nullptr;
  HBITMAP bitmap = create_dib_section(width, height, &bits);
  if (!bitmap) return nullptr;
  // RGBA to the DIB's BGRA.
  auto* out = static_cast<unsigned char*>(bits);
  const unsigned char* in_px = pixels.get();
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    // Red and blue trade places: RGBA 10, 20, 30, 255 becomes 30, 20, 10, 255.
    out[i * 4 + 0] = in_px[i * 4 + 2];
    out[i * 4 + 1] = in_px[i * 4 + 1];
    out[i * 4 + 2] = in_px[i * 4 + 0];
    out[i * 4 + 3] = in_px[i * 4 + 3];
  }
  return bitmap;
}

HBITMAP scale_bitmap(HBITMAP source, int width, int height) {
  BITMAP bm{};
  if (!source || !GetObjectW(source, sizeof bm, &bm) || width <= 0 || height <= 0) return nullptr;
  void* bits = nullptr;
  HBITMAP scaled = create_dib_section(width, height, &bits);
  if (!scaled) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  const HGDIOBJ old_from = SelectObject(from, source), old_to = SelectObject(to, scaled);
  SetStretchBltMode(to, HALFTONE);
  // HALFTONE requires the brush origin to be set again after the mode.
  SetBrushOrgEx(to, 0, 0, nullptr);
  const BOOL drawn = StretchBlt(to, 0, 0, width, height, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // A bitmap cannot be deleted while selected into a device context, so the old ones go back
  // before the DeleteObject below, and before the caller deletes either bitmap.
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  if (!drawn) {
    DeleteObject(scaled);
    return nullptr;
  }
  return scaled;
}

// LoadImageW reads a size of 0 as the system default only with LR_DEFAULTSIZE; without the flag it
// would use the file's own size.
HICON load_icon(const std::filesystem::path& file, int size) {
  return static_cast<HICON>(
      LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE | (size ? 0 : LR_DEFAULTSIZE)));
}

HBITMAP resample_premultiplied(HBITMAP source, int width, int height) {
  DIBSECTION dib{};
  if (!source || width <= 0 || height <= 0 || GetObjectW(source, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits)
    return nullptr;
  const int sw = dib.dsBm.bmWidth, sh = dib.dsBm.bmHeight;
  void* bits = nullptr;
  HBITMAP out = create_dib_section(width, height, &bits);
  if (!out) return nullptr;
  const auto* in = static_cast<const unsigned char*>(dib.dsBm.bmBits);
  auto* px = static_cast<unsigned char*>(bits);
  for (int y = 0; y < height; ++y) {
    const double fy = std::max(0.0, (y + 0.5) * sh / height - 0.5);
    const int y0 = std::min(static_cast<int>(fy), sh - 1), y1 = std::min(y0 + 1, sh - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * sw / width - 0.5);
      const int x0 = std::min(static_cast<int>(fx), sw - 1), x1 = std::min(x0 + 1, sw - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        const auto at = [&](int xx, int yy) { return in[(static_cast<std::size_t>(yy) * sw + xx) * 4 + c]; };
        const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
        const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
        px[(static_cast<std::size_t>(y) * width + x) * 4 + c] = static_cast<unsigned char>(top * (1 - wy) + bottom * wy + 0.5);
      }
    }
  }
  return out;
}


HBITMAP load_premultiplied_bitmap(const std::filesystem::path& file) {
  HBITMAP bitmap = load_bitmap(file);
  DIBSECTION dib{};
  if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits) return bitmap;
  auto* px = static_cast<unsigned char*>(dib.dsBm.bmBits);
  const std::size_t count = static_cast<std::size_t>(dib.dsBm.bmWidth) * static_cast<std::size_t>(dib.dsBm.bmHeight);
  for (std::size_t i = 0; i < count; ++i, px += 4)
    for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>(px[c] * px[3] / 255);
  return bitmap;
}

}  // namespace mirvane::win32
