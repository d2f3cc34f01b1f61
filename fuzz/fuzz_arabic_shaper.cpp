// The shaping profile parser and the shaper it configures. Input: profile text, then optionally
// a NUL byte and UTF-8 text to shape. The profile is written to a file and loaded the way the
// program loads it: the result is a ShapingProfileError naming the file or a working shaper.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/arabic_shaper.h"
#include "text/arabic_shaper_profile.h"
#include "text/utf.h"

using namespace mirvane;

namespace {

// Every letter and mark of the Arabic blocks, each alone, in pairs and after lam, with tatweel,
// the joiners and other scripts between them.
std::u32string arabic_sample() {
  std::u32string s;
  for (char32_t c = 0x0600; c < 0x0900; ++c) {
    s.push_back(c);
    s.push_back(c);
    s.push_back(0x0644);
    s.push_back(c);
    if (c % 5 == 0) s.append(U" \u200D\u0640a\u200C\u05D0 ");
  }
  return s;
}

// Characters that the shaper must copy unchanged and in place: outside the Arabic blocks and
// the presentation forms (which shaping produces), other than the joiners (which a profile may
// drop) and the profile's stand-in glyphs.
std::u32string passthrough(std::u32string_view text, const std::set<char32_t>& glyphs) {
  std::u32string kept;
  for (char32_t c : text) {
    if (c >= 0x0600 && c <= 0x08FF) continue;
    if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) continue;
    if (c == 0x200C || c == 0x200D || glyphs.count(c)) continue;
    kept.push_back(c);
  }
  return kept;
}

void check_shaping(const ProfileShaper& shaper, const ShapingProfile& profile, std::u32string_view text) {
  std::set<char32_t> glyphs;
  for (const auto& s : profile.stand_ins) glyphs.insert(s.glyph);
  const std::u32string shaped = shaper.reshape(text);
  FUZZ_CHECK(shaped.size() <= text.size());
  FUZZ_CHECK(passthrough(shaped, glyphs) == passthrough(text, glyphs));
  // Only ligatures, composition and dropping make the text shorter.
  if (profile.keep_harakat && profile.keep_tatweel && profile.keep_zero_width_joiners && !profile.lam_alef_ligatures &&
      !profile.compose_hamza)
    FUZZ_CHECK(shaped.size() == text.size());
  FUZZ_CHECK(shaper.reshape(text) == shaped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchDir dir;
  static const std::u32string sample = arabic_sample();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view profile_text = bytes.substr(0, nul);
  const std::u32string text = nul == std::string_view::npos ? std::u32string() : utf8_to_u32(bytes.substr(nul + 1));

  const std::filesystem::path path = dir.path() / "profile.ini";
  fuzz::write_file(path, profile_text);

  // Parsing the text and loading the file agree; any other exception escapes and fails the run.
  ShapingProfile profile;
  bool parsed = true;
  try {
    profile = parse_shaping_profile(profile_text, "profile.ini");
  } catch (const ShapingProfileError& e) {
    parsed = false;
    // The file name, then a readable, short description: the log gets no control bytes or
    // kilobytes of the file.
    const std::string_view message(e.what());
    FUZZ_CHECK(message.substr(0, 12) == "profile.ini:");
    FUZZ_CHECK(message.size() <= 300);
    for (char c : message) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
  try {
    const ProfileShaper shaper(path);
    FUZZ_CHECK(parsed);
    FUZZ_CHECK(shaper.reshape(U"").empty());
    check_shaping(shaper, profile, text);
    check_shaping(shaper, profile, sample);
  } catch (const ShapingProfileError& e) {
    FUZZ_CHECK(!parsed);
    FUZZ_CHECK(std::string_view(e.what()).find(path.string()) == 0);
  }
  if (parsed) {
    // The letters ascending and without duplicates; stand-ins only for listed letters.
    for (std::size_t i = 1; i < profile.letters.size(); ++i) FUZZ_CHECK(profile.letters[i - 1] < profile.letters[i]);
    for (const auto& s : profile.stand_ins)
      FUZZ_CHECK(std::binary_search(profile.letters.begin(), profile.letters.end(), s.letter));
  }
  return 0;
}
