#pragma once

#include "platform/text_renderer.h"

namespace mirvane::x11 {

// TextRenderer on Pango and Cairo, for the pictures of pointed text on Linux. The font is the
// face (fontconfig substitutes one that has the script when it is missing) at the absolute
// height |height| pixels and the weight given; paragraphs run right to left (the GDI renderer's
// right-to-left reading order), lines break only at line ends, and the rows come from a
// CAIRO_FORMAT_RGB24 surface, whose pixels are blue, green, red, unused in memory. The charset
// reported is the Windows one of the script (177 Hebrew, 178 Arabic), which the picture code
// reads. Any thread; every object is released on every path.
class PangoTextRenderer final : public TextRenderer {
 public:
  int system_dpi() override { return 96; }
  RenderedPixels render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                        const std::function<PictureSize(const TextRect&)>& size_for) override;
};

}  // namespace mirvane::x11
