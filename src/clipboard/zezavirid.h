#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/text_renderer.h"
#include "settings/settings.h"
#include "clipboard/picture_encoding.h"

namespace mirvane {

// ZezaViRid: renders pointed Hebrew or vocalised Arabic, as copied, with the system's own text
// renderer in right-to-left reading order, and puts the picture on the clipboard as PNG and DIB.
//
// Threads: text_to_pic runs on the watchdog thread (under the clipboard lock);
// list_hebrew_arabic_fonts on the UI thread.
class ZezaViRid {
 public:
  using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
  using FileExists = std::function<bool(const std::filesystem::path&)>;

  // A picture with a side above this, or more pixel bytes than kMaxPixelBytes, is refused
  // before any bitmap is made.
  static constexpr int kMaxSide = 16384;
  static constexpr long long kMaxPixelBytes = 256LL * 1024 * 1024;

  ZezaViRid(Settings& settings, TextRenderer& renderer, PictureClipboard& clipboard, EnvLookup env = {},
            FileExists file_exists = {});

  // Never throws; every failure is logged "Failed ZezaViRid, Error: {}".
  void text_to_pic(std::u32string_view text);
  std::vector<std::string> list_hebrew_arabic_fonts();

  // The pieces of the rendering, exposed for tests.
  static TextAlignment alignment_for(int textpic_align);
  static FontScript script_for(std::string_view face, std::u32string_view text);
  // lfHeight: minus the whole part of points * dpi / 72; throws when that does not fit an int.
  static int font_height(int points, int dpi);
  static PictureSize picture_size(const TextRect& measured, int font_height);
  // Transparent: alpha = 255 - luma (BT.601), colour black; else the colours with alpha 255.
  static RgbaImage to_png_image(const RenderedPixels& pixels, bool transparent);
  static RgbaImage to_rgb_image(const RenderedPixels& pixels);

 private:
  Settings& settings_;
  TextRenderer& renderer_;
  PictureClipboard& clipboard_;
  EnvLookup env_;
  FileExists file_exists_;
  std::optional<std::vector<std::string>> cached_hebrew_arabic_fonts_;
};

}  // namespace mirvane
