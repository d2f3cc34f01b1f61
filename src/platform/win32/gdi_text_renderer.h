#pragma once

#include "platform/text_renderer.h"

namespace mirvane::win32 {

// TextRenderer on GDI: the screen DC, a compatible memory DC, bitmap and font, DrawTextW and
// GetDIBits. Every object created is released on every path (failures, and a `size_for` that
// throws, included). Any thread; each call uses only its own objects.
class GdiTextRenderer final : public TextRenderer {
 public:
  // GetDpiForSystem, looked up in user32 (systems before Windows 10 1607 lack it): 0 without it.
  int system_dpi() override;
  RenderedPixels render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                        const std::function<PictureSize(const TextRect&)>& size_for) override;
};

// The DrawTextW flags of the measuring and of the drawing, and the LOGFONTW character set of a
// script.
unsigned measure_flags();
unsigned draw_flags(TextAlignment alignment);
int charset_for(FontScript script);

}  // namespace mirvane::win32
