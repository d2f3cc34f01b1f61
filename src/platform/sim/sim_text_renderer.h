#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/sim/sim_fault.h"
#include "platform/text_renderer.h"

namespace mirvane {

// A deterministic stand-in for the system's text renderer.
//
// Metric: the text ends at its first NUL; lines split at "\n" (a "\r" before it is dropped);
// each code point is a cell |height| / 2 pixels wide (at least 1) and |height| high (16 when
// the height is 0). Measuring gives (0, 0, widest line's cells, lines x cell height) unless a
// test sets the rectangle. Drawing fills the picture white and paints each character other than
// a space or tab as a black cell inset by one pixel, lines from the top of the draw rectangle,
// placed by the alignment. The character set reported is the Windows renderer's number for the
// font's script (177 Hebrew, 178 Arabic). Each call is recorded. Threads: any.
class SimTextRenderer final : public TextRenderer {
 public:
  struct Call {
    LogFont font;
    std::u16string text;
    TextAlignment alignment = TextAlignment::Left;
    TextRect measured;
    PictureSize size;
  };

  int system_dpi() override;
  RenderedPixels render(const LogFont& font, const std::u16string& text, TextAlignment alignment,
                        const std::function<PictureSize(const TextRect&)>& size_for) override;

  void set_system_dpi(int dpi);  // 0: not available
  void set_measured(std::optional<TextRect> rect);
  void set_pixel_read_fails(bool fails);  // pixels stay all zero and pixel_read_failed is set
  void set_fault(std::optional<SimFault> fault) { fault_.set(fault); }
  std::vector<Call> calls() const;

  static constexpr int kMaxPixels = 1 << 26;  // a larger bitmap cannot be created

 private:
  SimFaultSwitch fault_;
  mutable std::mutex mutex_;  // guards everything below
  int dpi_ = 96;
  std::optional<TextRect> measured_;
  bool pixel_read_fails_ = false;
  std::vector<Call> calls_;
};

}  // namespace mirvane
