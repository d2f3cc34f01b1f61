/*
 * Turns text into a picture on the clipboard and lists the fonts offered for it. text_to_pic reads
 * the settings afresh on every call, builds the font from them and hands it to the renderer, which
 * calls back into picture_size with the measured text to learn how large the picture may be. The
 * returned pixels are encoded twice, as PNG and as DIB, and reach the clipboard together. A size
 * out of range or an encoding failure is thrown as an exception and ends as a logged warning. The
 * font list is separate from this path and is kept after its first use.
 */
#include "clipboard/zezavirid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "base/logging.h"
#include "text/utf.h"

namespace mirvane {
namespace {

struct FontCandidate {
  const char* face;
  const char* file;
};

constexpr FontCandidate kFontCandidates[] = {
    {"Arial", "arial.ttf"},         {"Times New Roman", "times.ttf"},
    {"Calibri", "calibri.ttf"},     {"David", "david.ttf"},
    {"FrankRuehl", "frank.ttf"},    {"Miriam", "miriam.ttf"},
    {"Narkisim", "narkis.ttf"},     {"Rod", "rod.ttf"},
    {"Simplified Arabic", "simpbdo.ttf"}, {"Traditional Arabic", "trado.ttf"},
    {"Segoe UI", "segoeui.ttf"},
};

constexpr int kDefaultDpi = 96;
// Pixels on each side of the text. It is not scaled with the resolution, so a picture at print
// resolution has the same 8 pixels.
constexpr int kMargin = 8;

std::optional<std::string> getenv_lookup(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The resolution the picture is made for: the screen's, or print resolution. Other stored values
// (the file may hold anything) are treated as the screen's.
int target_dpi(int textpic_dpi) { return textpic_dpi == 300 ? 300 : kDefaultDpi; }

// A LOGFONT face name has room for 32 UTF-16 units including the closing zero, hence the cut at
// 31.
std::u16string face_name(const std::string& font) {
  std::u16string face = utf8_to_utf16(font);
  if (face.size() > 31) {
    face.resize(31);
    // Do not leave half of a surrogate pair at the cut.
    if (face.back() >= 0xD800 && face.back() <= 0xDBFF) face.pop_back();
  }
  return face;
}

}  // namespace

// An empty `env` or `file_exists` is replaced by the real environment and file system. The file
// check uses the error_code overload, so a path that cannot be examined counts as absent instead
// of throwing.
ZezaViRid::ZezaViRid(Settings& settings, TextRenderer& renderer, PictureClipboard& clipboard, EnvLookup env,
                     FileExists file_exists)
    : settings_(settings),
      renderer_(renderer),
      clipboard_(clipboard),
      env_(env ? std::move(env) : EnvLookup(getenv_lookup)),
      file_exists_(file_exists ? std::move(file_exists) : FileExists([](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(p, ec);
      })) {}

// Any value other than 0 and 1, stray ones from the settings included, gives right alignment.
TextAlignment ZezaViRid::alignment_for(int textpic_align) {
  switch (textpic_align) {
    case 0: return TextAlignment::Left;
    case 1: return TextAlignment::Center;
    default: return TextAlignment::Right;
  }
}

// A listed face decides alone, by exact name, whatever the text holds. For other faces, such as
// Arial, one Arabic vowel mark (U+064B to U+065F) in the text selects Arabic; without one the
// result is Hebrew.
FontScript ZezaViRid::script_for(std::string_view face, std::u32string_view text) {
  static constexpr std::string_view kHebrewFaces[] = {"David", "FrankRuehl", "Miriam", "Narkisim", "Rod"};
  static constexpr std::string_view kArabicFaces[] = {"Simplified Arabic", "Traditional Arabic"};
  for (auto f : kHebrewFaces)
    if (face == f) return FontScript::Hebrew;
  for (auto f : kArabicFaces)
    if (face == f) return FontScript::Arabic;
  const bool arabic_marks = std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x064B && c <= 0x065F; });
  return arabic_marks ? FontScript::Arabic : FontScript::Hebrew;
}

// The cast drops the fraction: 11 points at 96 dpi is 14.67, giving -14. In a LOGFONT a negative
// height asks for the character height, not the cell height.
int ZezaViRid::font_height(int points, int dpi) {
  const double height = static_cast<double>(points) * dpi / 72.0;
  // The size is read from the configuration file: a value past what lfHeight holds is refused.
  if (!(std::abs(height) < std::numeric_limits<int>::max()))
    throw std::runtime_error("font size " + std::to_string(points) + " is out of range");
  return -static_cast<int>(height);
}

// Adds the margins and a third of the font height below the text. Text measured 100 by 30 at
// height -16 gives 100 + 16 = 116 wide and 30 + 16 + 5 = 51 high. The sums are made in long long
// so that extreme rectangles cannot overflow, and an empty measurement still gives at least one
// pixel.
PictureSize ZezaViRid::picture_size(const TextRect& measured, int height) {
  const long long extra = std::abs(static_cast<long long>(height)) / 3;
  const long long w = std::max<long long>(static_cast<long long>(measured.right) - measured.left + 2 * kMargin, 1);
  const long long h = std::max<long long>(static_cast<long long>(measured.bottom) - measured.top + 2 * kMargin + extra, 1);
  // The sides are tested first, which keeps the product small. 16384x4096 is exactly the byte
  // limit and passes; 16384x4097 is refused.
  if (w > kMaxSide || h > kMaxSide || w * h * 4 > kMaxPixelBytes)
    throw std::runtime_error("picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large");
  return {static_cast<int>(w), static_cast<int>(h)};
}

RgbaImage ZezaViRid::to_rgb_image(const RenderedPixels& pixels) {
  RgbaImage img{pixels.width, pixels.height, {}};
  img.rgba.resize(pixels.bgrx.size());
  for (std::size_t i = 0; i + 3 < pixels.bgrx.size(); i += 4) {
    img.rgba[i] = pixels.bgrx[i + 2];
    img.rgba[i + 1] = pixels.bgrx[i + 1];
    img.rgba[i + 2] = pixels.bgrx[i];
    img.rgba[i + 3] = 255;
  }
  return img;
}

RgbaImage ZezaViRid::to_png_image(const RenderedPixels& pixels, bool transparent) {
  RgbaImage img = to_rgb_image(pixels);
  if (!transparent) return img;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    // The weights add up to 1000 and the 500 rounds, so luma stays within 0 to 255. White becomes
    // fully transparent, black opaque, and pure red has luma 76 and so alpha 179. Luma must be
    // taken before the next line clears the colours.
    const unsigned luma = (299u * img.rgba[i] + 587u * img.rgba[i + 1] + 114u * img.rgba[i + 2] + 500u) / 1000u;
    img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = 0;
    img.rgba[i + 3] = static_cast<std::uint8_t>(255 - luma);
  }
  return img;
}

void ZezaViRid::text_to_pic(std::u32string_view text) {
  try {
    const TextAlignment alignment = alignment_for(settings_.textpic_align.load());
    int dpi = renderer_.system_dpi();
    if (dpi <= 0) dpi = kDefaultDpi;
    // Print resolution renders at 300/96 of the screen size; the picture records its resolution.
    const int picture_dpi = target_dpi(settings_.textpic_dpi.load());
    // On a 144 dpi screen print resolution renders at 144 * 300 / 96 = 450, while the files record
    // 300.
    const int render_dpi = picture_dpi == kDefaultDpi ? dpi : dpi * picture_dpi / kDefaultDpi;

    // Fetched once, so the script and the face name below come from the same setting even if it
    // changes meanwhile.
    const auto font_setting = settings_.textpic_font.get();
    LogFont font;
    font.height = font_height(settings_.textpic_size.load(), render_dpi);
    font.weight = 400;
    font.quality = 4;
    font.script = script_for(*font_setting, text);
    font.face = face_name(*font_setting);

    std::u16string utf16 = u32_to_utf16(text);
    // The text ends at its first zero character, as the renderer is given a zero-ended string.
    if (const auto nul = utf16.find(u'\0'); nul != std::u16string::npos) utf16.resize(nul);

    const int height = font.height;
    const RenderedPixels pixels = renderer_.render(
        font, utf16, alignment, [height](const TextRect& measured) { return picture_size(measured, height); });
    if (pixels.pixel_read_failed) log_warning("ZezaViRid: GetDIBits returned 0 \u2014 pixel read failed");

    // Both encodings are finished before the clipboard is touched, so a failure in either leaves
    // it as it was. Only the PNG can be transparent; the DIB carries no alpha and takes the plain
    // colours.
    const std::vector<std::uint8_t> png =
        encode_png(to_png_image(pixels, settings_.textpic_bg_transparent.load() != 0), picture_dpi);
    const std::vector<std::uint8_t> dib = encode_dib(to_rgb_image(pixels), picture_dpi);
    clipboard_.put_pictures(png, dib);
    log_debug("ZezaViRid OK: " + std::to_string(pixels.width) + "x" + std::to_string(pixels.height) +
                " charset=" + std::to_string(pixels.charset));
  } catch (const std::exception& e) {
    log_warning(std::string("Could not make the ZezaViRid picture: ") + e.what());
  }
}

std::vector<std::string> ZezaViRid::list_hebrew_arabic_fonts() {
  if (cached_hebrew_arabic_fonts_) return *cached_hebrew_arabic_fonts_;
  const std::filesystem::path fonts = std::filesystem::path(env_("WINDIR").value_or("C:\\Windows")) / "Fonts";
  std::vector<std::string> names;
  for (const auto& c : kFontCandidates)
    if (file_exists_(fonts / c.file)) names.emplace_back(c.face);
  // Byte order of UTF-8 is code point order.
  std::sort(names.begin(), names.end());
  // With no candidate found the list still offers two faces. This fallback is cached too, so fonts
  // installed later do not appear during this object's life.
  if (names.empty()) names = {"Arial", "Times New Roman"};
  cached_hebrew_arabic_fonts_ = names;
  return names;
}

}  // namespace mirvane
