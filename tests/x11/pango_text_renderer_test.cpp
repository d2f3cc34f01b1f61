#include "platform/x11/pango_text_renderer.h"

#include <gtest/gtest.h>

#include "base/platform_error.h"

namespace mirvane::x11 {
namespace {

// The columns of the picture that hold ink (any pixel darker than mid grey), first and last.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
};

Ink ink_of(const RenderedPixels& p) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = &p.bgrx[(static_cast<std::size_t>(y) * p.width + x) * 4];
      if (px[0] >= 128 || px[1] >= 128 || px[2] >= 128) continue;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  return ink;
}

LogFont font(FontScript script = FontScript::Hebrew) {
  LogFont f;
  f.height = -24;
  f.script = script;
  f.face = u"DejaVu Sans";
  return f;
}

TEST(PangoTextRendererTest, MeasuresThenDrawsBlackOnWhiteWithinTheMargins) {
  PangoTextRenderer renderer;
  TextRect short_rect, long_rect;
  renderer.render(font(), u"שלום", TextAlignment::Right, [&](const TextRect& r) {
    short_rect = r;
    return PictureSize{r.right + 16, r.bottom + 16};
  });
  const RenderedPixels p = renderer.render(font(), u"שלום עולם", TextAlignment::Right, [&](const TextRect& r) {
    long_rect = r;
    return PictureSize{r.right + 16, r.bottom + 16};
  });
  EXPECT_GT(short_rect.right, 0);
  EXPECT_GT(short_rect.bottom, 0);
  EXPECT_GT(long_rect.right, short_rect.right);
  EXPECT_EQ(long_rect.bottom, short_rect.bottom) << "one line either way";
  ASSERT_EQ(p.width, long_rect.right + 16);
  ASSERT_EQ(p.bgrx.size(), static_cast<std::size_t>(p.width) * p.height * 4);
  EXPECT_EQ(p.charset, 177);
  EXPECT_FALSE(p.pixel_read_failed);
  EXPECT_EQ(p.bgrx[0], 255) << "white background";
  const Ink ink = ink_of(p);
  EXPECT_GE(ink.left, 8);
  EXPECT_LE(ink.right, p.width - 8);
  EXPECT_GE(ink.top, 8);
  EXPECT_LE(ink.bottom, p.height - 8);

  const auto two_lines = [](const TextRect& r) {
    EXPECT_GT(r.bottom, 40) << "two lines are taller than one";
    return PictureSize{r.right + 16, r.bottom + 16};
  };
  EXPECT_EQ(renderer.render(font(FontScript::Arabic), u"سلام\nعليكم", TextAlignment::Right, two_lines).charset, 178);
  EXPECT_THROW(renderer.render(font(), u"א", TextAlignment::Left, [](const TextRect&) { return PictureSize{0, 10}; }),
               PlatformError);
}

TEST(PangoTextRendererTest, PlacesEachLineByTheAlignment) {
  PangoTextRenderer renderer;
  const auto wide = [](const TextRect& r) { return PictureSize{r.right + 216, r.bottom + 16}; };
  const Ink left = ink_of(renderer.render(font(), u"שלום", TextAlignment::Left, wide));
  const Ink center = ink_of(renderer.render(font(), u"שלום", TextAlignment::Center, wide));
  const Ink right = ink_of(renderer.render(font(), u"שלום", TextAlignment::Right, wide));
  EXPECT_LE(left.left, 12);
  EXPECT_GE(right.left, 200);
  EXPECT_NEAR(center.left, (left.left + right.left) / 2, 3);
  EXPECT_EQ(right.right - right.left, left.right - left.left) << "the same ink, moved";
}

}  // namespace
}  // namespace mirvane::x11
