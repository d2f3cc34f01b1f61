#include "platform/win32/gdi_text_renderer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace mirvane::win32 {
namespace {


LogFont hebrew_font() {
  LogFont font;
  font.height = -32;
  font.script = FontScript::Hebrew;
  font.face = u"David";  // not installed under Wine: substituted
  return font;
}

// An empty rectangle still gives 16 by 26; the floor of 1 matters only for one inverted by at
// least the margin.
PictureSize with_margins(const TextRect& r) {
  return {std::max(r.right - r.left + 16, 1), std::max(r.bottom - r.top + 16 + 10, 1)};
}

// Rows run from the top without padding, four bytes a pixel: in a picture 76 wide, (2, 1) starts
// at byte (76 + 2) * 4 = 312. Nothing checks the range, and the pointer lives only as long as `p`.
const std::uint8_t* pixel(const RenderedPixels& p, int x, int y) {
  return &p.bgrx[(static_cast<std::size_t>(y) * p.width + x) * 4];
}

TEST(GdiTextRendererTest, MeasuresAndDrawsDarkTextOnWhite) {
  GdiTextRenderer renderer;
  TextRect measured;
  const RenderedPixels p = renderer.render(hebrew_font(), u"\u05e9\u05b8\u05dc\u05d5\u05b9\u05dd", TextAlignment::Right,
                                           [&](const TextRect& r) {
                                             measured = r;
                                             return with_margins(r);
                                           });
  ASSERT_FALSE(p.pixel_read_failed);
  EXPECT_EQ(measured.left, 0);
  EXPECT_EQ(measured.top, 0);
  EXPECT_GT(measured.right, 20);
  EXPECT_LT(measured.right, 400);
  EXPECT_GE(measured.bottom, 20);  // about the font's 32-pixel height
  EXPECT_LT(measured.bottom, 80);
  ASSERT_EQ(p.width, measured.right + 16);
  ASSERT_EQ(p.height, measured.bottom + 26);
  ASSERT_EQ(p.bgrx.size(), static_cast<std::size_t>(p.width) * p.height * 4);

  int dark = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = pixel(p, x, y);
      const bool margin = y < 8 || x < 4;  // the text starts at the top margin
      if (margin) { EXPECT_TRUE(px[0] == 255 && px[1] == 255 && px[2] == 255) << x << "," << y; }
      if (px[0] < 100 && px[1] < 100 && px[2] < 100) ++dark;
    }
  EXPECT_GT(dark, 30);
  const std::uint8_t* corner = pixel(p, p.width - 1, p.height - 1);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
}

// Right-to-left reading and "&" as a character in both calls; the drawing unclipped, aligned;
// the character sets of the two scripts.
TEST(GdiTextRendererTest, LayoutAndScriptBecomeTheDrawTextFlagsAndCharacterSets) {
  // Measuring and drawing share 0x800 and 0x20000, so the text is laid out by the same rules in
  // both; alignment changes only the lowest bits.
  EXPECT_EQ(measure_flags(), 0x400u | 0x800u | 0x20000u);
  EXPECT_EQ(draw_flags(TextAlignment::Left), 0x800u | 0x20000u | 0x100u | 0u);
  EXPECT_EQ(draw_flags(TextAlignment::Center), 0x800u | 0x20000u | 0x100u | 1u);
  EXPECT_EQ(draw_flags(TextAlignment::Right), 0x800u | 0x20000u | 0x100u | 2u);
  EXPECT_EQ(charset_for(FontScript::Hebrew), 177);
  EXPECT_EQ(charset_for(FontScript::Arabic), 178);
}

int gdi_objects() { return static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)); }

// Takes every GDI handle the process may still create but `headroom`, so that an object leaked
// per render soon makes creating the next one fail. Wine keeps no per-process count
// (GetGuiResources gives 0) but has a fixed handle table.
class GdiHandleReserve {
 public:
  explicit GdiHandleReserve(std::size_t headroom) {
    while (HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3))) brushes_.push_back(brush);
    // Gives back the newest brushes, leaving `headroom` handles free, or all of them if fewer were
    // taken.
    for (std::size_t i = 0; i < headroom && !brushes_.empty(); ++i) {
      DeleteObject(brushes_.back());
      brushes_.pop_back();
    }
  }
  ~GdiHandleReserve() {
    for (HBRUSH brush : brushes_) DeleteObject(brush);
  }
  std::size_t taken() const { return brushes_.size(); }

 private:
  std::vector<HBRUSH> brushes_;
};

// A type of the test's own, so that no other exception can pass for the callback's.
struct TooLarge {};

TEST(GdiTextRendererTest, ReleasesEveryGdiObjectOnEveryPath) {
  GdiTextRenderer renderer;
  const LogFont font = hebrew_font();
  const int before = gdi_objects();
  {
    // With 64 handles free, one object leaked per successful render would use them up near i =
    // 128, well before the loop ends.
    GdiHandleReserve reserve(64);
    ASSERT_GT(reserve.taken(), 1000u);
    for (int i = 0; i < 1000; ++i) {
      if (i % 2 == 0) {
        const RenderedPixels p = renderer.render(font, u"\u05d0", TextAlignment::Right, with_margins);
        ASSERT_FALSE(p.pixel_read_failed) << "render " << i;
        ASSERT_EQ(p.bgrx[0], 255) << "render " << i << ": the white background is missing";
      } else {
        ASSERT_THROW(renderer.render(font, u"\u05d0", TextAlignment::Right,
                                     [](const TextRect&) -> PictureSize { throw TooLarge{}; }), TooLarge)
            << "render " << i;
      }
    }
  }
  // Counted after the inner block, when the reserve has returned its brushes.
  EXPECT_EQ(gdi_objects(), before);
}

TEST(GdiTextRendererTest, SystemDpiComesFromUser32WhenItOffersIt) {
  GdiTextRenderer renderer;
  const bool available = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem") != nullptr;
  if (available)
    EXPECT_GT(renderer.system_dpi(), 0);
  else
    EXPECT_EQ(renderer.system_dpi(), 0);
}

}  // namespace
}  // namespace mirvane::win32
