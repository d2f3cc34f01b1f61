/*
 * Loads and resizes images as GDI bitmaps and icons, and compiles the stb_image decoder into this
 * translation unit. load_bitmap and scale_bitmap both draw into a section from create_dib_section,
 * whose 32-bit rows need no padding, so pixels can be addressed as one run.
 */
#include "platform/win32/win32_image.h"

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

}  // namespace mirvane::win32
