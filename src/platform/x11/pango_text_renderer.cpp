#include "platform/x11/pango_text_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/platform_error.h"
#include "text/utf.h"

namespace mirvane::x11 {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Layout = std::unique_ptr<PangoLayout, GObjectDeleter>;

Surface make_surface(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw PlatformError("cairo: no image surface");
  return surface;
}

// A layout of the text on `cr`, right to left, unwrapped.
Layout make_layout(cairo_t* cr, const LogFont& font, const std::string& utf8) {
  Layout layout(pango_cairo_create_layout(cr));
  if (!layout) throw PlatformError("pango: no layout");
  std::unique_ptr<PangoFontDescription, FontDeleter> description(pango_font_description_new());
  pango_font_description_set_family(description.get(), utf16_to_utf8(font.face).c_str());
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(font.weight));
  pango_font_description_set_absolute_size(description.get(), std::abs(font.height) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_auto_dir(layout.get(), FALSE);
  pango_context_set_base_dir(pango_layout_get_context(layout.get()), PANGO_DIRECTION_RTL);
  pango_layout_context_changed(layout.get());
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

}  // namespace

RenderedPixels PangoTextRenderer::render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                                         const std::function<PictureSize(const TextRect&)>& size_for) {
  // DrawTextW's text ends at the first NUL.
  const std::string utf8 = utf16_to_utf8(std::u16string_view(text.c_str()));

  Surface probe = make_surface(1, 1);
  Context probe_cr(cairo_create(probe.get()));
  int measured_width = 0, measured_height = 0;
  pango_layout_get_pixel_size(make_layout(probe_cr.get(), font, utf8).get(), &measured_width, &measured_height);
  const PictureSize size = size_for(TextRect{0, 0, std::min(measured_width, 4096), std::min(measured_height, 4096)});
  if (size.width <= 0 || size.height <= 0) throw PlatformError("Picture size out of range");

  Surface surface = make_surface(size.width, size.height);
  Context cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  Layout layout = make_layout(cr.get(), font, utf8);
  const int area_width = std::max(size.width - 16, 1);
  // Each line placed by hand rather than by Pango's alignment, which a right-to-left base
  // direction mirrors; a line wider than the area overflows it, as DrawText's DT_NOCLIP does.
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    const int baseline = pango_layout_iter_get_baseline(iter);
    const double line_width = logical.width / static_cast<double>(PANGO_SCALE);
    double x = 8;
    if (alignment == TextAlignment::Right) x = 8 + area_width - line_width;
    else if (alignment == TextAlignment::Center) x = 8 + (area_width - line_width) / 2;
    cairo_move_to(cr.get(), x, 8 + baseline / static_cast<double>(PANGO_SCALE));
    pango_cairo_show_layout_line(cr.get(), line);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  cairo_surface_flush(surface.get());

  RenderedPixels pixels;
  pixels.width = size.width;
  pixels.height = size.height;
  pixels.charset = font.script == FontScript::Arabic ? 178 : 177;
  pixels.bgrx.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  if (!data) {
    pixels.pixel_read_failed = true;
    std::fill(pixels.bgrx.begin(), pixels.bgrx.end(), 0);
    return pixels;
  }
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int row = 0; row < size.height; ++row)
    std::memcpy(pixels.bgrx.data() + static_cast<std::size_t>(row) * size.width * 4, data + row * stride,
                static_cast<std::size_t>(size.width) * 4);
  return pixels;
}

}  // namespace mirvane::x11
