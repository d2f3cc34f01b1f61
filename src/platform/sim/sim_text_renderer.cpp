/*
 * Measures and paints text as a grid of equal cells, so that results depend only on the input and
 * the settings. render() splits the text into lines, measures them, asks the caller through
 * size_for how large the picture shall be, and then paints into a buffer of that size. The setters
 * change what later calls do, and calls() returns what was asked for.
 */
#include "platform/sim/sim_text_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/platform_error.h"
#include "text/utf.h"

namespace mirvane {

namespace {

// Lines of the text up to its first NUL, as code points.
std::vector<std::u32string> text_lines(const std::u16string& text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  const std::u32string all = utf16_to_u32(text.substr(0, text.find(u'\0')));
  // Starting with one line means that an empty text still measures one cell high; a text ending in
  // "\n" gets an empty last line.
  std::vector<std::u32string> lines(1);
  for (char32_t c : all) {
    if (c == U'\n') {
      if (!lines.back().empty() && lines.back().back() == U'\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

int SimTextRenderer::system_dpi() {
  std::lock_guard lock(mutex_);
  return dpi_;
}

RenderedPixels SimTextRenderer::render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                                       const std::function<PictureSize(const TextRect&)>& size_for) {
  if (fault_.next()) throw PlatformError("CreateFontIndirectW failed");
  const int cell_h = font.height == 0 ? 16 : std::abs(font.height);
  // A height of -20 gives cells 20 high and 10 wide, so "ab" over "c" measures 20 by 40.
  const int cell_w = std::max(1, cell_h / 2);
  const auto lines = text_lines(text);

  std::optional<TextRect> preset;
  bool read_fails;
  {
    std::lock_guard lock(mutex_);
    // The settings are copied so that the mutex is free while size_for runs, which may then call
    // this object.
    preset = measured_;
    read_fails = pixel_read_fails_;
  }
  TextRect measured;
  if (preset) {
    measured = *preset;
  } else {
    std::size_t widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line.size());
    measured.right = static_cast<int>(widest) * cell_w;
    measured.bottom = static_cast<int>(lines.size()) * cell_h;
  }
  const PictureSize size = size_for(measured);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the size check, so a call that fails for its size still appears in calls().
    calls_.push_back({font, text, alignment, measured, size});
  }
  // Widening to long long keeps the product from overflowing int. 8192 x 8192 is exactly
  // kMaxPixels and still passes.
  if (size.width <= 0 || size.height <= 0 ||
      static_cast<long long>(size.width) * size.height > kMaxPixels) {
    throw PlatformError("CreateCompatibleBitmap failed for " + std::to_string(size.width) + "x" +
                        std::to_string(size.height));
  }

  RenderedPixels out;
  out.charset = font.script == FontScript::Arabic ? 178 : 177;
  out.width = size.width;
  out.height = size.height;
  out.bgrx.assign(static_cast<std::size_t>(size.width) * size.height * 4, 0);
  if (read_fails) {
    out.pixel_read_failed = true;
    return out;
  }
  // Sets three of each pixel's four bytes; the fourth stays 0.
  for (std::size_t i = 0; i < out.bgrx.size(); i += 4) out.bgrx[i] = out.bgrx[i + 1] = out.bgrx[i + 2] = 0xFF;

  const int left = 8, right = size.width - 8;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const int line_w = static_cast<int>(lines[row].size()) * cell_w;
    int x = left;
    if (alignment == TextAlignment::Center) x = left + (right - left - line_w) / 2;
    if (alignment == TextAlignment::Right) x = right - line_w;
    const int y = 8 + static_cast<int>(row) * cell_h;
    for (std::size_t i = 0; i < lines[row].size(); ++i, x += cell_w) {
      if (lines[row][i] == U' ' || lines[row][i] == U'\t') continue;
      // A cell one or two pixels wide would vanish if it lost a pixel on each side.
      const int inset = cell_w > 2 ? 1 : 0;
      // Both loops are clipped to the picture, since the caller may choose a size smaller than the
      // text needs.
      for (int py = std::max(0, y + 1); py < std::min(size.height, y + cell_h - 1); ++py) {
        for (int px = std::max(0, x + inset); px < std::min(size.width, x + cell_w - inset); ++px) {
          const std::size_t at = (static_cast<std::size_t>(py) * size.width + px) * 4;
          out.bgrx[at] = out.bgrx[at + 1] = out.bgrx[at + 2] = 0;
        }
      }
    }
  }
  return out;
}

void SimTextRenderer::set_system_dpi(int dpi) {
  std::lock_guard lock(mutex_);
  dpi_ = dpi;
}

void SimTextRenderer::set_measured(std::optional<TextRect> rect) {
  std::lock_guard lock(mutex_);
  measured_ = rect;
}

void SimTextRenderer::set_pixel_read_fails(bool fails) {
  std::lock_guard lock(mutex_);
  pixel_read_fails_ = fails;
}

std::vector<SimTextRenderer::Call> SimTextRenderer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace mirvane
