#pragma once

#include <windows.h>

#include <filesystem>

namespace mirvane::win32 {

// A 32-bit top-down DIB section of `width` x `height`, its BGRA pixels at `*bits`; nullptr when
// it cannot be made. The caller deletes it (DeleteObject).
HBITMAP create_dib_section(int width, int height, void** bits);

// A JPEG or PNG file as a 32-bit top-down DIB section for a button's image; nullptr when the
// file cannot be read or decoded. The caller deletes it (DeleteObject).
HBITMAP load_bitmap(const std::filesystem::path& file);

// A copy of a bitmap drawn at another size (smoothed); nullptr on failure. The caller deletes it.
HBITMAP scale_bitmap(HBITMAP source, int width, int height);

// A JPEG or PNG file like load_bitmap, its colours premultiplied by its alpha, for AlphaBlend.
HBITMAP load_premultiplied_bitmap(const std::filesystem::path& file);

// A premultiplied 32-bit DIB section resampled (bilinear, so a scaled dialog shows it smooth)
// to another size; nullptr on failure. The caller deletes it.
HBITMAP resample_premultiplied(HBITMAP source, int width, int height);

// An .ico file at the given size (0: the system's default icon size); nullptr when it cannot be
// read. The caller destroys it (DestroyIcon).
HICON load_icon(const std::filesystem::path& file, int size = 0);

}  // namespace mirvane::win32
