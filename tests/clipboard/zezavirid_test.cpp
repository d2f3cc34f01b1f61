#include "clipboard/zezavirid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>

#include "base/platform_error.h"
#include "support/log_capture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace mirvane {
namespace {

using ::testing::ElementsAre;

// A renderer that reports a fixed measured rectangle and draws a grey level into every pixel;
// its character sets are numbered as on Windows.
class FakeRenderer : public TextRenderer {
 public:
  int dpi = 96;
  TextRect measured{0, 0, 100, 37};
  std::uint8_t grey = 255;
  bool read_fails = false;
  LogFont font;
  std::u16string text;
  TextAlignment alignment = TextAlignment::Left;
  int renders = 0;

  int system_dpi() override { return dpi; }
  RenderedPixels render(const LogFont& f, const std::u16string& t, TextAlignment a,
                        const std::function<PictureSize(const TextRect&)>& size_for) override {
    ++renders;
    font = f;
    text = t;
    alignment = a;
    const PictureSize size = size_for(measured);
    RenderedPixels px{size.width, size.height, {}, read_fails, f.script == FontScript::Arabic ? 178 : 177};
    px.bgrx.assign(static_cast<std::size_t>(size.width) * size.height * 4, read_fails ? 0 : grey);
    return px;
  }
};

class FakePictureClipboard : public PictureClipboard {
 public:
  std::vector<std::uint8_t> png, dib;
  bool fail = false;
  void put_pictures(std::span<const std::uint8_t> p, std::span<const std::uint8_t> d) override {
    if (fail) throw PlatformError("OpenClipboard failed");
    png.assign(p.begin(), p.end());
    dib.assign(d.begin(), d.end());
  }
};

std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
};

Decoded decode_png(const std::vector<std::uint8_t>& png) {
  Decoded d;
  int comp = 0;
  unsigned char* p = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.w, &d.h, &comp, 4);
  if (p) {
    d.rgba.assign(p, p + static_cast<std::size_t>(d.w) * d.h * 4);
    stbi_image_free(p);
  }
  return d;
}

// Pixels per metre of the PNG's pHYs chunk, or 0 when it has none.
std::uint32_t png_phys(const std::vector<std::uint8_t>& png) {
  for (std::size_t i = 8; i + 8 <= png.size();) {
    const std::uint32_t len = png[i] << 24 | png[i + 1] << 16 | png[i + 2] << 8 | png[i + 3];
    if (std::string(png.begin() + i + 4, png.begin() + i + 8) == "pHYs")
      return png[i + 8] << 24 | png[i + 9] << 16 | png[i + 10] << 8 | png[i + 11];
    i += 12 + len;
  }
  return 0;
}

class ZezaViRidTest : public ::testing::Test {
 protected:
  Settings settings;
  FakeRenderer renderer;
  FakePictureClipboard clipboard;
  ZezaViRid zezavirid{settings, renderer, clipboard};
  LogCapture log{LogLevel::Debug};
};

TEST_F(ZezaViRidTest, DavidAt24PointsGivesThePictureSizeAndBothFormats) {
  zezavirid.text_to_pic(U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD");
  EXPECT_EQ(renderer.font.height, -32);
  EXPECT_EQ(renderer.font.weight, 400);
  EXPECT_EQ(renderer.font.quality, 4);
  EXPECT_EQ(renderer.font.script, FontScript::Hebrew);
  EXPECT_EQ(renderer.font.face, u"David");
  EXPECT_EQ(renderer.alignment, TextAlignment::Right);

  const Decoded png = decode_png(clipboard.png);
  EXPECT_EQ(png.w, 116);
  EXPECT_EQ(png.h, 63);
  ASSERT_GE(clipboard.dib.size(), 40u);
  EXPECT_EQ(le32(clipboard.dib, 0), 40u);
  EXPECT_EQ(le32(clipboard.dib, 4), 116u);
  EXPECT_EQ(le32(clipboard.dib, 8), 63u);  // positive: rows bottom first
  EXPECT_EQ(clipboard.dib[14], 24);
  EXPECT_EQ(clipboard.dib.size(), 40u + (116u * 3 + 3) / 4 * 4 * 63);
  EXPECT_THAT(log.messages(), ElementsAre("ZezaViRid OK: 116x63 charset=177"));
}

TEST(ZezaViRidRulesTest, ScriptFollowsTheFaceThenTheText) {
  constexpr FontScript kHebrew = FontScript::Hebrew, kArabic = FontScript::Arabic;
  struct Case {
    const char* face;
    std::u32string text;
    FontScript script;
  } cases[] = {
      {"Arial", U"\u05D1\u05BC", kHebrew},           {"Arial", U"\u0628\u064E", kArabic},
      {"Traditional Arabic", U"\u05D1\u05BC", kArabic}, {"Simplified Arabic", U"x", kArabic},
      {"Rod", U"\u0628\u064E", kHebrew},             {"david", U"\u0628\u064F", kArabic},  // exact, case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(ZezaViRid::script_for(c.face, c.text), c.script) << c.face;
}

TEST(ZezaViRidRulesTest, AlignmentAndFontHeight) {
  EXPECT_EQ(ZezaViRid::alignment_for(0), TextAlignment::Left);
  EXPECT_EQ(ZezaViRid::alignment_for(1), TextAlignment::Center);
  EXPECT_EQ(ZezaViRid::alignment_for(2), TextAlignment::Right);
  EXPECT_EQ(ZezaViRid::alignment_for(3), TextAlignment::Right);
  EXPECT_EQ(ZezaViRid::alignment_for(-1), TextAlignment::Right);
  EXPECT_EQ(ZezaViRid::font_height(24, 96), -32);
  EXPECT_EQ(ZezaViRid::font_height(7, 96), -9);
  // The size comes from the configuration file, which may hold any whole number.
  EXPECT_THROW(ZezaViRid::font_height(std::numeric_limits<int>::max(), 300), std::runtime_error);
}

TEST_F(ZezaViRidTest, MissingSystemDpiRendersAt96) {
  renderer.dpi = 0;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_EQ(renderer.font.height, -32);
}

TEST_F(ZezaViRidTest, LongFaceNameIsCutTo31UnitsForTheFontOnly) {
  settings.textpic_font.set(std::string(40, 'F'));
  zezavirid.text_to_pic(U"\u0628\u064E");
  EXPECT_EQ(renderer.font.face, std::u16string(31, u'F'));
  EXPECT_EQ(renderer.font.script, FontScript::Arabic);
}

TEST_F(ZezaViRidTest, TransparentBackgroundTurnsGreyIntoBlackWithAlpha) {
  renderer.grey = 128;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  Decoded png = decode_png(clipboard.png);
  ASSERT_FALSE(png.rgba.empty());
  EXPECT_THAT(std::vector<int>(png.rgba.begin(), png.rgba.begin() + 4), ElementsAre(0, 0, 0, 127));

  renderer.grey = 255;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  png = decode_png(clipboard.png);
  EXPECT_EQ(png.rgba[3], 0);
  // The DIB keeps the white background whatever the setting.
  EXPECT_EQ(clipboard.dib[40], 255);
}

TEST_F(ZezaViRidTest, WhiteBackgroundKeepsColoursOpaque) {
  settings.textpic_bg_transparent = 0;
  renderer.grey = 128;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  const Decoded png = decode_png(clipboard.png);
  EXPECT_THAT(std::vector<int>(png.rgba.begin(), png.rgba.begin() + 4), ElementsAre(128, 128, 128, 255));
}

TEST_F(ZezaViRidTest, PrintResolutionScalesTheFontAndRecordsItsDpi) {
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_EQ(png_phys(clipboard.png), 3780u);
  EXPECT_EQ(le32(clipboard.dib, 24), 3780u);

  settings.textpic_dpi = 300;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_EQ(renderer.font.height, -100);  // 24 pt at 300 dpi
  EXPECT_EQ(png_phys(clipboard.png), 11811u);
  EXPECT_EQ(le32(clipboard.dib, 24), 11811u);
  EXPECT_EQ(le32(clipboard.dib, 28), 11811u);
}

TEST_F(ZezaViRidTest, AbsurdlyLargePictureIsALoggedFailure) {
  renderer.measured = {0, 0, 20000, 40};
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_TRUE(clipboard.png.empty());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_THAT(log.messages()[0], ::testing::StartsWith("Could not make the ZezaViRid picture: "));

  renderer.measured = {0, 0, 9000, 9000};  // each side allowed, but 324 MB of pixels
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_TRUE(clipboard.png.empty());
}

TEST_F(ZezaViRidTest, FailedPixelReadIsLoggedAndTheBlackPictureStillPlaced) {
  renderer.read_fails = true;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_TRUE(log.contains("ZezaViRid: GetDIBits returned 0 \u2014 pixel read failed"));
  EXPECT_TRUE(log.contains("ZezaViRid OK: 116x63 charset=177"));
  EXPECT_FALSE(clipboard.png.empty());
}

TEST_F(ZezaViRidTest, ClipboardFailureIsLoggedNotThrown) {
  clipboard.fail = true;
  zezavirid.text_to_pic(U"\u05D1\u05BC");
  EXPECT_THAT(log.messages(), ElementsAre("Could not make the ZezaViRid picture: OpenClipboard failed"));
}

TEST_F(ZezaViRidTest, TextEndsAtItsFirstZeroCharacter) {
  zezavirid.text_to_pic(std::u32string(U"\u05D1\u05BC") + U'\0' + U"tail");
  EXPECT_EQ(renderer.text, u"\u05D1\u05BC");
}

TEST(ZezaViRidFontsTest, ListsInstalledCandidatesSortedOnceThenFallsBack) {
  Settings settings;
  FakeRenderer renderer;
  FakePictureClipboard clipboard;
  int probes = 0;
  std::set<std::string> present;
  auto env = [](const char*) { return std::optional<std::string>("W"); };
  auto exists = [&](const std::filesystem::path& p) {
    ++probes;
    return present.count(p.filename().string()) > 0;
  };
  present = {"arial.ttf", "times.ttf", "calibri.ttf", "david.ttf", "frank.ttf", "miriam.ttf",
             "narkis.ttf", "rod.ttf", "simpbdo.ttf", "trado.ttf", "segoeui.ttf"};
  ZezaViRid all(settings, renderer, clipboard, env, exists);
  EXPECT_THAT(all.list_hebrew_arabic_fonts(),
              ElementsAre("Arial", "Calibri", "David", "FrankRuehl", "Miriam", "Narkisim", "Rod", "Segoe UI",
                          "Simplified Arabic", "Times New Roman", "Traditional Arabic"));
  const int after_first = probes;
  present.clear();  // a change after the first call is not seen
  EXPECT_EQ(all.list_hebrew_arabic_fonts().size(), 11u);
  EXPECT_EQ(probes, after_first);

  ZezaViRid none(settings, renderer, clipboard, env, exists);
  EXPECT_THAT(none.list_hebrew_arabic_fonts(), ElementsAre("Arial", "Times New Roman"));
}

}  // namespace
}  // namespace mirvane
