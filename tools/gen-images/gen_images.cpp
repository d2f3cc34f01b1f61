// Draws the program's images (window icon, tray icons, Start/Stop button images, About logo)
// and writes them into the data directory. The images are committed; run this tool again only
// to change them:
//
//   build/linux/bin/mirvane-gen-images data
//
// The mark is a rounded square holding a left-pointing arrow over two text lines: text flowing
// right to left. Blue for the program, green for running, grey for stopped.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// Straight alpha: the colour channels are not multiplied by a, which paint() relies on when it
// blends.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// Pixels lie row by row from the top, (x, y) at y * w + x. at() checks no bounds, so callers must
// stay inside the image.
struct Image {
  int w, h;
  std::vector<Rgba> px;
  Image(int w_, int h_, Rgba fill) : w(w_), h(h_), px(static_cast<std::size_t>(w_ * h_), fill) {}
  Rgba& at(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
};

// Coverage of a pixel by a shape, by 4x4 supersampling, so edges are antialiased.
template <typename Inside>
void paint(Image& img, Rgba colour, Inside inside) {
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      int hits = 0;
      // Samples sit at the centres of a 4x4 grid within the pixel and are divided by the image
      // size, so shapes are described in 0..1 coordinates whatever the resolution.
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside((x + (sx + 0.5) / 4.0) / img.w, (y + (sy + 0.5) / 4.0) / img.h)) ++hits;
      if (!hits) continue;
      // Coverage times the colour's own alpha: 8 hits of 16 with an opaque colour give 0.5.
      const double a = hits / 16.0 * colour.a / 255.0;
      Rgba& d = img.at(x, y);
      const double da = d.a / 255.0;
      const double oa = a + da * (1 - a);
      // Source-over blending, divided by the resulting alpha to get straight colour back. White at
      // 0.5 over an opaque red value of 37 gives (127.5 + 18.5) / 1 = 146; over a transparent
      // pixel the colour stays unchanged, so edges get no dark fringe.
      auto mix = [&](std::uint8_t s, std::uint8_t t) {
        return static_cast<std::uint8_t>(std::lround(oa > 0 ? (s * a + t * da * (1 - a)) / oa : 0));
      };
      d = {mix(colour.r, d.r), mix(colour.g, d.g), mix(colour.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))};
    }
  }
}

// Clamps the point into the rectangle shrunk by r and accepts it within r of the result, which
// rounds only the corners. For the mark's tile, (0.05, 0.05) clamps to (0.24, 0.24); the squared
// distance 0.0722 exceeds 0.04, so it is outside. r must not exceed half of either side, or the
// clamp bounds cross.
bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The mark in unit coordinates: background tile, arrow, two lines ending flush right.
Image draw_mark(int size, Rgba tile) {
  // Starts transparent, so the area outside the tile stays clear. The tile must be painted first,
  // since later shapes blend over it.
  Image img(size, size, {0, 0, 0, 0});
  paint(img, tile, [](double x, double y) { return in_rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.2); });
  const Rgba white{255, 255, 255, 255};
  // Arrow: head pointing left, shaft to the right.
  paint(img, white, [](double x, double y) {
    const bool shaft = x >= 0.36 && x <= 0.80 && y >= 0.27 && y <= 0.37;
    // A triangle with its tip at x = 0.18, widening to 0.165 above and below the axis at x = 0.40.
    // It overlaps the shaft from 0.36, leaving no seam.
    const bool head = x >= 0.18 && x <= 0.40 && std::abs(y - 0.32) <= (x - 0.18) * 0.75;
    return shaft || head;
  });
  paint(img, white, [](double x, double y) { return in_rounded_rect(x, y, 0.30, 0.50, 0.80, 0.59, 0.04); });
  paint(img, white, [](double x, double y) { return in_rounded_rect(x, y, 0.46, 0.68, 0.80, 0.77, 0.04); });
  return img;
}

// 5x7 capitals for the button labels.
const char* glyph(char c) {
  // Each glyph is 35 characters, seven rows of five, '#' being set. Other characters come out
  // blank.
  switch (c) {
    case 'O': return ".###.#...##...##...##...##...#.###.";
    case 'N': return "#...###..##.#.##..###...##...##...#";
    case 'F': return "######....#....####.#....#....#....";
    default: return "...................................";
  }
}

// Each letter advances six cells, five of glyph and one of gap. Pixels are overwritten without
// blending, and the text must fit inside the image.
void draw_text(Image& img, const std::string& text, int x0, int y0, int scale, Rgba colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* g = glyph(text[i]);
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (g[gy * 5 + gx] == '#')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              img.at(x0 + static_cast<int>(i) * 6 * scale + gx * scale + dx, y0 + gy * scale + dy) = colour;
  }
}

// Start/Stop button: a pill with the mark's arrow and ON or OFF, on white (JPEG has no alpha).
Image draw_button(bool on) {
  const int w = 120, h = 48;
  Image img(w, h, {255, 255, 255, 255});
  const Rgba pill = on ? Rgba{46, 160, 67, 255} : Rgba{140, 140, 140, 255};
  paint(img, pill, [](double x, double y) { return in_rounded_rect(x, y, 0.02, 0.06, 0.98, 0.94, 0.2); });
  const std::string label = on ? "ON" : "OFF";
  const int scale = 4;
  // The last letter's gap is dropped so the label centres exactly: OFF is 3 * 24 - 4 = 68 pixels
  // wide and starts at x = 26.
  const int tw = static_cast<int>(label.size()) * 6 * scale - scale;
  draw_text(img, label, (w - tw) / 2, (h - 7 * scale) / 2, scale, {255, 255, 255, 255});
  return img;
}

std::vector<std::uint8_t> rgba_bytes(const Image& img) {
  std::vector<std::uint8_t> out;
  out.reserve(img.px.size() * 4);
  for (const Rgba& p : img.px) out.insert(out.end(), {p.r, p.g, p.b, p.a});
  return out;
}

// Low byte first, as the ICO format requires; the casts keep just the low eight bits of each
// shift.
void put16(std::vector<std::uint8_t>& v, unsigned x) { v.insert(v.end(), {std::uint8_t(x), std::uint8_t(x >> 8)}); }
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.insert(v.end(), {std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16), std::uint8_t(x >> 24)});
}

// An ICO with 32-bit DIB entries (BGRA, bottom-up, with an all-zero AND mask), which every
// Windows version and resource compiler accepts.
std::vector<std::uint8_t> make_ico(Rgba tile) {
  const int sizes[] = {16, 24, 32, 48, 64};
  std::vector<std::vector<std::uint8_t>> entries;
  for (int s : sizes) {
    const Image img = draw_mark(s, tile);
    std::vector<std::uint8_t> e;
    put32(e, 40);
    put32(e, static_cast<std::uint32_t>(s));
    // The height field counts the colour rows and the mask rows together, hence twice the size.
    put32(e, static_cast<std::uint32_t>(s * 2));
    put16(e, 1);
    put16(e, 32);
    for (int i = 0; i < 6; ++i) put32(e, 0);
    for (int y = s - 1; y >= 0; --y)
      for (int x = 0; x < s; ++x) {
        const Rgba p = img.px[static_cast<std::size_t>(y * s + x)];
        e.insert(e.end(), {p.b, p.g, p.r, p.a});
      }
    // Mask rows hold one bit per pixel, padded to four bytes: 48 pixels need 8 bytes a row, 384 in
    // all.
    const int mask_row = ((s + 31) / 32) * 4;
    e.insert(e.end(), static_cast<std::size_t>(mask_row * s), 0);
    entries.push_back(std::move(e));
  }
  std::vector<std::uint8_t> ico;
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<unsigned>(entries.size()));
  // Image data begins after the 6-byte header and 16 bytes per directory entry: 86 for five
  // images. The 16-pixel image takes 40 + 1024 + 64 = 1128 bytes, so the next starts at 1214.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Width and height have one byte each, so sizes must stay below 256.
    ico.push_back(static_cast<std::uint8_t>(sizes[i]));
    ico.push_back(static_cast<std::uint8_t>(sizes[i]));
    ico.push_back(0);
    ico.push_back(0);
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, static_cast<std::uint32_t>(entries[i].size()));
    put32(ico, offset);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  // Must follow the directory's order, as the offsets were summed in it.
  for (const auto& e : entries) ico.insert(ico.end(), e.begin(), e.end());
  return ico;
}

// Does not create directories; if the file cannot be opened, the stream's failed state makes the
// result false.
bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The encoders may deliver their output in several pieces, so each call appends to the vector
// passed as context.
void collect(void* context, void* data, int size) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  v->insert(v->end(), p, p + size);
}

std::vector<std::uint8_t> png(const Image& img) {
  std::vector<std::uint8_t> out;
  const auto bytes = rgba_bytes(img);
  stbi_write_png_to_func(collect, &out, img.w, img.h, 4, bytes.data(), img.w * 4);
  return out;
}

// Drops alpha without blending, which suits draw_button() because its image starts opaque.
std::vector<std::uint8_t> jpg(const Image& img) {
  std::vector<std::uint8_t> rgb;
  for (const Rgba& p : img.px) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(collect, &out, img.w, img.h, 3, rgb.data(), 92);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mirvane-gen-images DATA_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const Rgba blue{37, 99, 235, 255}, green{46, 160, 67, 255}, grey{128, 128, 128, 255};
  // Stops at the first failure, leaving the files already written in place.
  bool ok = write_bytes(dir / "mirvane-icon.ico", make_ico(blue)) && write_bytes(dir / "on.ico", make_ico(green)) &&
            write_bytes(dir / "off.ico", make_ico(grey)) && write_bytes(dir / "logo.png", png(draw_mark(128, blue))) &&
            write_bytes(dir / "on.jpg", jpg(draw_button(true))) && write_bytes(dir / "off.jpg", jpg(draw_button(false)));
  if (!ok) {
    std::fprintf(stderr, "mirvane-gen-images: cannot write into %s\n", dir.string().c_str());
    return 1;
  }
  return 0;
}
