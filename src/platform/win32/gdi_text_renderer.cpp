/*
 * Draws right-to-left text in black on a white bitmap in memory and returns its pixels as 32-bit
 * rows. Rendering measures the text first, lets the caller's size_for turn the measured rectangle
 * into a picture size, and only then creates the bitmap, draws and reads back. The guard classes
 * own each GDI handle, so a throw at any step, size_for's included, unwinds in the order GDI
 * needs: selections undone, objects deleted, DCs released.
 */
#include "platform/win32/gdi_text_renderer.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "base/platform_error.h"
#include "platform/win32/win32_error.h"

namespace mirvane::win32 {
namespace {

// Scope guards, one per kind of object. Destroyed in reverse order of declaration.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {
    // A throwing constructor means the destructor does not run, so ReleaseDC never sees a null DC.
    if (!dc_) throw PlatformError("GetDC failed");
  }
  ~ScreenDc() { ReleaseDC(nullptr, dc_); }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class MemoryDc {
 public:
  explicit MemoryDc(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {
    if (!dc_) throw PlatformError("CreateCompatibleDC failed");
  }
  ~MemoryDc() { DeleteDC(dc_); }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A font, bitmap or brush, deleted when the scope ends.
class GdiObject {
 public:
  GdiObject() = default;
  ~GdiObject() {
    if (object_) DeleteObject(object_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  // Takes ownership of the object. A null one throws before the object already held is touched;
  // `call` only names the failed function in the message.
  void reset(HGDIOBJ object, const char* call) {
    if (!object) throw PlatformError(std::string(call) + " failed");
    if (object_) DeleteObject(object_);
    object_ = object;
  }
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_ = nullptr;
};

// Selects an object into a DC and puts the one it replaced back when the scope ends (or earlier,
// through restore()), so that nothing is deleted while still selected.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {
    // Nothing was replaced when this throws, and the destructor is skipped, so there is nothing to
    // put back.
    if (!old_ || old_ == HGDI_ERROR) throw PlatformError("SelectObject failed");
  }
  ~Selection() { restore(); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  void restore() {
    if (old_) SelectObject(dc_, old_);
    // Cleared so that the destructor does nothing after an early restore().
    old_ = nullptr;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace

int GdiTextRenderer::system_dpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return 0;
  const auto get_dpi = reinterpret_cast<GetDpiForSystemFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
  return get_dpi ? static_cast<int>(get_dpi()) : 0;
}

// DT_CALCRECT makes DrawTextW write the text's extent into the rectangle instead of drawing.
// DT_NOPREFIX and DT_RTLREADING must match draw_flags(), or the measured size would not fit what
// is drawn: without DT_NOPREFIX, an ampersand would be taken as a prefix and not shown.
unsigned measure_flags() { return DT_CALCRECT | DT_NOPREFIX | DT_RTLREADING; }

// Like the measuring, this sets neither DT_WORDBREAK nor DT_SINGLELINE, so lines end only at the
// text's own line breaks. Right shares the last return with any value outside the enum.
unsigned draw_flags(TextAlignment alignment) {
  const unsigned flags = DT_NOPREFIX | DT_RTLREADING | DT_NOCLIP;
  switch (alignment) {
    case TextAlignment::Left: return flags | DT_LEFT;
    case TextAlignment::Center: return flags | DT_CENTER;
    case TextAlignment::Right: break;
  }
  return flags | DT_RIGHT;
}

int charset_for(FontScript script) { return script == FontScript::Arabic ? ARABIC_CHARSET : HEBREW_CHARSET; }

RenderedPixels GdiTextRenderer::render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                                       const std::function<PictureSize(const TextRect&)>& size_for) {
  LOGFONTW logfont{};
  logfont.lfHeight = font.height;
  logfont.lfWeight = font.weight;
  logfont.lfQuality = static_cast<BYTE>(font.quality);
  logfont.lfCharSet = static_cast<BYTE>(charset_for(font.script));
  // Leaves room for the terminator, which the zeroed LOGFONTW supplies: a face name of 40 units is
  // cut to 31.
  const std::size_t face_length = std::min<std::size_t>(font.face.size(), LF_FACESIZE - 1);
  std::copy_n(font.face.data(), face_length, logfont.lfFaceName);
  // DrawTextW with length -1 stops at the first NUL, so the string must end in one: u16string does.
  const auto* units = reinterpret_cast<const wchar_t*>(text.c_str());

  // Declared in the reverse of their release order: font, bitmap, memory DC, screen DC.
  ScreenDc screen;
  MemoryDc memory(screen.get());
  GdiObject bitmap;
  GdiObject font_object;
  font_object.reset(CreateFontIndirectW(&logfont), "CreateFontIndirectW");
  Selection font_selection(memory.get(), font_object.get());

  RECT measured{0, 0, 4096, 4096};
  DrawTextW(memory.get(), units, -1, &measured, measure_flags());
  // The caller decides the picture's size here, including any room for the margin of 8 used below.
  const PictureSize size = size_for(TextRect{measured.left, measured.top, measured.right, measured.bottom});
  if (size.width <= 0 || size.height <= 0) throw PlatformError("Picture size out of range");

  // Made compatible with the screen DC, not the memory DC: a new memory DC holds a monochrome
  // bitmap, and a bitmap compatible with it would be monochrome too.
  bitmap.reset(CreateCompatibleBitmap(screen.get(), size.width, size.height), "CreateCompatibleBitmap");
  Selection bitmap_selection(memory.get(), bitmap.get());
  {
    GdiObject brush;
    brush.reset(CreateSolidBrush(RGB(255, 255, 255)), "CreateSolidBrush");
    const RECT all{0, 0, size.width, size.height};
    // A new bitmap's contents are undefined, so the whole area is painted before the text is
    // drawn.
    FillRect(memory.get(), &all, static_cast<HBRUSH>(brush.get()));
  }
  SetTextColor(memory.get(), RGB(0, 0, 0));
  SetBkMode(memory.get(), TRANSPARENT);
  // Insets the text by 8 pixels on each side: a picture 200 wide gives an area from 8 to 192. With
  // DT_NOCLIP, text larger than the area runs into the margin instead of being cut.
  RECT area{8, 8, size.width - 8, size.height - 8};
  DrawTextW(memory.get(), units, -1, &area, draw_flags(alignment));

  RenderedPixels pixels;
  pixels.charset = logfont.lfCharSet;
  pixels.width = size.width;
  pixels.height = size.height;
  // Four bytes a pixel, and rows of 32-bit pixels need no padding: 200 by 50 takes 40,000 bytes.
  // The factors are widened first so that the product is not computed in int.
  pixels.bgrx.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;  // rows top first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // GetDIBits wants the bitmap deselected.
  bitmap_selection.restore();
  font_selection.restore();
  const int lines = GetDIBits(screen.get(), static_cast<HBITMAP>(bitmap.get()), 0, static_cast<UINT>(size.height),
                              pixels.bgrx.data(), &info, DIB_RGB_COLORS);
  // A failed read does not throw; the caller gets the picture's size and zeroed pixels with this
  // flag set.
  pixels.pixel_read_failed = lines == 0;
  return pixels;
}

}  // namespace mirvane::win32
