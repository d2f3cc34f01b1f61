// UnicodeBidi against ICU and FriBidi on generated mixed lines.
//
// Known, explained differences, which the comparison takes out before comparing:
// - Explicit formatting characters: we drop them; ICU drops them with UBIDI_REMOVE_BIDI_CONTROLS
//   (together with ZWJ and ZWNJ, which the generated texts therefore leave out); FriBidi keeps
//   them where its levels put them. The comparison removes them from all three results.
// - FriBidi 1.0.8 (Debian's) resolves lines holding an isolate initiator without a matching PDI
//   differently from the conformance files and ICU: it moves white space and brackets of the
//   unterminated isolate and leaves brackets there unmirrored. Such lines are counted, not
//   compared; ICU, which agrees with the conformance files, checks them.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "reference/bidi_peers.h"
#include "text/bidi_unicode.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {
namespace {

bool is_formatting(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

std::u32string without_formatting(std::u32string s) {
  std::erase_if(s, is_formatting);
  return s;
}

// BD9: an isolate initiator whose isolate runs to the end of the line.
bool has_unmatched_isolate(const std::u32string& s) {
  int depth = 0;
  for (char32_t c : s) {
    if (c >= 0x2066 && c <= 0x2068) {
      ++depth;
    } else if (c == 0x2069 && depth > 0) {
      --depth;
    }
  }
  return depth > 0;
}

std::string hex(const std::u32string& s) {
  std::string out;
  char buf[12];
  for (char32_t c : s) {
    std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Lines of words in Hebrew, Arabic and Latin, digits of the three kinds, punctuation, brackets,
// combining marks, isolates, embeddings, overrides, LRM and RLM, from a fixed seed.
class LineGenerator {
 public:
  explicit LineGenerator(std::uint32_t seed) : _random(seed) {}

  std::u32string line() {
    std::u32string out;
    int pieces = pick(1, 12);
    for (int i = 0; i < pieces; ++i) {
      switch (pick(0, 11)) {
        case 0: case 1: word(out, 0x05D0, 0x05EA); break;   // Hebrew
        case 2: case 3: word(out, 0x0628, 0x064A); break;   // Arabic
        case 4: case 5: word(out, U'a', U'z'); break;       // Latin
        case 6: number(out); break;
        case 7: out += pick_of(U".,:;!?-+/%$#*&'\""); break;
        case 8: out += pick_of(U"()[]{}<>\u2329\u232A\u3008\u3009"); break;
        case 9: out += pick_of(U"\u2066\u2067\u2068\u2069\u2069\u2069\u202A\u202B\u202C\u202D\u202E\u200E\u200F"); break;
        case 10: out += pick_of(U"\u05B4\u064E\u0651\u0301"); break;  // marks
        default: out += pick_of(U"  \t\u00A0"); break;
      }
      if (pick(0, 2) == 0) out += U' ';
    }
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
  char32_t pick_of(std::u32string_view set) { return set[static_cast<std::size_t>(pick(0, static_cast<int>(set.size()) - 1))]; }

  void word(std::u32string& out, char32_t first, char32_t last) {
    int length = pick(1, 6);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(pick(static_cast<int>(first), static_cast<int>(last)));
  }

  void number(std::u32string& out) {
    static constexpr char32_t kZeros[] = {U'0', 0x0660, 0x06F0};
    char32_t zero = kZeros[pick(0, 2)];
    int length = pick(1, 4);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(zero + pick(0, 9));
    if (pick(0, 3) == 0) {
      out += pick_of(U".,");
      out += static_cast<char32_t>(zero + pick(0, 9));
    }
  }

  std::mt19937 _random;
};

constexpr int kLines = 20000;
constexpr int kMaxReported = 10;

TEST(BidiReferenceTest, AgreesWithIcu) {
  LineGenerator generator(20261218);
  UnicodeBidi ours;
  reference::IcuBidi icu;
  std::u16string visual;
  int failures = 0;
  for (int n = 0; n < kLines && failures < kMaxReported; ++n) {
    std::u32string line = generator.line();
    std::size_t length = icu.reorder(u32_to_utf16(line), visual);
    std::u32string theirs = without_formatting(utf16_to_u32(std::u16string_view(visual.data(), length)));
    std::u32string mine = without_formatting(ours.reorder(line));
    if (mine != theirs) {
      ++failures;
      ADD_FAILURE() << "line " << n << ": " << hex(line) << "\n  ICU  " << hex(theirs) << "\n  ours " << hex(mine);
    }
  }
}

// Each combining mark after its base in right-to-left runs, as ICU writes them with
// UBIDI_KEEP_BASE_COMBINING; the generated marks are all nonspacing, which both count as marks.
// Left out: lines where a mark follows a formatting character, which ICU 72 removes and then
// loses or repeats characters; a mark on a tab, which L1 puts at another level than its mark
// (ICU keeps the two together across the runs, we keep the runs); and the few lines whose plain
// order differs too (AgreesWithIcu speaks for those).
TEST(BidiReferenceTest, KeepsClustersAsIcuDoes) {
  LineGenerator generator(20270102);
  UnicodeBidi ours;
  reference::IcuBidi icu;
  std::u16string visual;
  int failures = 0, marked = 0, compared = 0;
  for (int n = 0; n < kLines && failures < kMaxReported; ++n) {
    std::u32string line = generator.line();
    bool mark_on_formatting_or_tab = false;
    for (std::size_t i = 1; i < line.size(); ++i) {
      mark_on_formatting_or_tab |= (is_formatting(line[i - 1]) || line[i - 1] == U'\t') &&
                            ucd::bidi_class(line[i]) == ucd::BidiClass::NSM;
    }
    if (mark_on_formatting_or_tab) continue;
    std::size_t length = icu.reorder(u32_to_utf16(line), visual);
    if (without_formatting(utf16_to_u32(std::u16string_view(visual.data(), length))) !=
        without_formatting(ours.reorder(line))) {
      continue;
    }
    ++compared;
    length = icu.reorder(u32_to_utf16(line), visual, UBIDI_KEEP_BASE_COMBINING);
    std::u32string theirs = without_formatting(utf16_to_u32(std::u16string_view(visual.data(), length)));
    std::u32string mine;
    ours.reorder_clusters_to(line, [&](std::u32string_view piece) { mine += piece; });
    mine = without_formatting(mine);
    if (mine != ours.reorder(line)) ++marked;
    if (mine != theirs) {
      ++failures;
      ADD_FAILURE() << "line " << n << ": " << hex(line) << "\n  ICU  " << hex(theirs) << "\n  ours " << hex(mine);
    }
  }
  EXPECT_GT(compared, kLines / 2) << "too few lines compared";
  EXPECT_GT(marked, kLines / 10) << "too few lines where the clusters change the order";
}

TEST(BidiReferenceTest, AgreesWithFriBidi) {
  LineGenerator generator(20261218);
  UnicodeBidi ours;
  reference::FriBidi fribidi;
  std::u32string visual;
  int failures = 0, compared = 0;
  for (int n = 0; n < kLines && failures < kMaxReported; ++n) {
    std::u32string line = generator.line();
    if (has_unmatched_isolate(line)) continue;
    ++compared;
    fribidi.reorder(line, visual);
    std::u32string theirs = without_formatting(visual);
    std::u32string mine = without_formatting(ours.reorder(line));
    if (mine != theirs) {
      ++failures;
      ADD_FAILURE() << "line " << n << ": " << hex(line) << "\n  FriBidi " << hex(theirs) << "\n  ours    " << hex(mine);
    }
  }
  EXPECT_GT(compared, kLines / 2) << "too few lines compared";
}

}  // namespace
}  // namespace mirvane
