// Real sentences typed key by key on the simulated desktop must land in the visual order
// FriBidi gives them in a right-to-left paragraph. The sentences are translations packaged in
// Debian (real_sentences.txt says which). Arabic lands in its contextual forms, which are
// folded back to their letters (ICU) before the comparison.
#include <gtest/gtest.h>
#include <unicode/ushape.h>

#include <fstream>
#include <string>
#include <vector>

#include "bidi_peers.h"
#include "engine/desktop_rig.h"
#include "settings/list_files.h"
#include "text/utf.h"

namespace mirvane {
namespace {

struct Sentence {
  bool arabic;
  std::u32string text;
};

std::vector<Sentence> real_sentences() {
  std::ifstream in(MIRVANE_SOURCE_DIR "/tests/reference/real_sentences.txt", std::ios::binary);
  std::vector<Sentence> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    out.push_back({line.substr(0, tab) == "ar", utf8_to_u32(line.substr(tab + 1))});
  }
  return out;
}

// Presentation forms back to letters, a ligature to its two letters in visual order.
std::u32string unshaped(const std::u32string& visual) {
  const std::u16string in = u32_to_utf16(visual);
  std::u16string out(in.size() * 2 + 8, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = u_shapeArabic(reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                                  reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  U_SHAPE_LETTERS_UNSHAPE | U_SHAPE_LENGTH_GROW_SHRINK |
                                      U_SHAPE_TEXT_DIRECTION_VISUAL_LTR,
                                  &error);
  if (U_FAILURE(error)) throw std::runtime_error(u_errorName(error));
  out.resize(static_cast<std::size_t>(n));
  return utf16_to_u32(out);
}

TEST(TypedSentencesReferenceTest, RealSentencesLandInFriBidiVisualOrder) {
  const std::vector<Sentence> sentences = real_sentences();
  ASSERT_GT(sentences.size(), 200u);
  reference::FriBidi fribidi;
  int wrong = 0;
  for (const Sentence& s : sentences) {
    std::u32string wanted;
    fribidi.reorder(s.text, wanted, FRIBIDI_PAR_RTL);
    DesktopRig rig;
    rig.lists.special_characters_to_interact_continuous_writing.set(ListFiles::default_special_characters());
    if (s.arabic) {
      rig.desk.layout(0x401);
      rig.tick();
    }
    rig.type(s.text);
    const std::u32string shown = s.arabic ? unshaped(rig.text()) : rig.text();
    if (shown != wanted) {
      ++wrong;
      ADD_FAILURE() << u32_to_utf8(s.text) << "\n  FriBidi " << u32_to_utf8(wanted) << "\n  typed   "
                    << u32_to_utf8(shown);
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << sentences.size();
}

}  // namespace
}  // namespace mirvane
