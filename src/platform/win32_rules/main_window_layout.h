#pragma once

namespace mirvane::win32_rules {

// A length given for 96 DPI at `dpi`, rounded to the nearest pixel, as MulDiv rounds.
constexpr int scale_to_dpi(int length_at_96, unsigned dpi) {
  const long long product = static_cast<long long>(length_at_96) * dpi;
  return static_cast<int>(product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96));
}

struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The main window's client area at a DPI: the Start/Stop button holding its image, the status
// label under it, a margin around both. The image files are drawn for 96 DPI and are shown
// scaled with everything else.
struct MainWindowLayout {
  int image_width = 0, image_height = 0;
  LayoutRect button, label;
  int client_width = 0, client_height = 0;
};

constexpr MainWindowLayout main_window_layout(int image_width_at_96, int image_height_at_96, unsigned dpi) {
  constexpr int kMargin = 6, kImagePadding = 8, kLabelHeight = 22;
  MainWindowLayout l;
  const int margin = scale_to_dpi(kMargin, dpi);
  l.image_width = scale_to_dpi(image_width_at_96, dpi);
  l.image_height = scale_to_dpi(image_height_at_96, dpi);
  l.button = {margin, margin, l.image_width + scale_to_dpi(kImagePadding, dpi),
              l.image_height + scale_to_dpi(kImagePadding, dpi)};
  l.label = {margin, 2 * margin + l.button.height, l.button.width, scale_to_dpi(kLabelHeight, dpi)};
  l.client_width = l.button.width + 2 * margin;
  l.client_height = 3 * margin + l.button.height + l.label.height;
  return l;
}

}  // namespace mirvane::win32_rules
