// Shaping throughput, ours (default copy/paste profile) beside FriBidi and ICU, on two generated
// corpora of about a million characters each: mixed lines (Arabic and Persian words, Latin,
// Hebrew, digits, punctuation) and pure Arabic with some harakat. Each implementation shapes
// every line in its own encoding (ICU UTF-16, FriBidi and ours UTF-32); the peers keep their
// buffers between lines, ours returns a new string. Items are characters.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus_generator.h"
#include "text/arabic_shaper.h"
#if MIRVANE_REFERENCE_PEERS
#include <fribidi/fribidi.h>
#include <unicode/ushape.h>
#endif

namespace {

using mirvane::bench::CorpusGenerator;
using mirvane::bench::characters;
using mirvane::bench::generate_corpus;

// Times shaping alone, without reordering, on corpora that all implementations share. The corpora
// are generated once and handed out by corpus(), and each benchmark does its loading or encoding
// before the timed loop. register_all ties a corpus index to a name, and the index comes back to
// the benchmark as state.range(0). The peers are built and registered only with
// MIRVANE_REFERENCE_PEERS.
std::vector<std::u32string> mixed_corpus() {
  const std::u32string punctuation = U".,:;!?-()";
  return generate_corpus(3, [&](CorpusGenerator& w, std::u32string& line) {
    switch (w.pick(0, 9)) {
      case 0: case 1: case 2: case 3: w.arabic_word(line, w.pick(0, 2) == 0); break;
      case 4: case 5: w.word(line, U'a', U'z'); break;
      case 6: w.word(line, 0x05D0, 0x05EA); break;
      // word draws between the two bounds, so this gives 2 to 8 digits.
      case 7: w.word(line, U'0', U'9'); break;
      default: line += punctuation[static_cast<std::size_t>(w.pick(0, 8))]; break;
    }
  });
}

std::vector<std::u32string> arabic_corpus() {
  return generate_corpus(
      4,
      [](CorpusGenerator& w, std::u32string& line) {
        w.arabic_word(line, false);
        // Added straight after the word, so the mark follows its last letter, and a comma drawn as
        // well comes after the mark.
        if (w.pick(0, 3) == 0) line += static_cast<char32_t>(w.pick(0x064B, 0x0652));  // haraka
        if (w.pick(0, 9) == 0) line += U'\u060C';                                     // Arabic comma
      },
      U".");
}

// Both corpora are built on the first call, whichever is asked for, and later calls return
// references to the same lines. The index must agree with the order of names in register_all.
const std::vector<std::u32string>& corpus(int which) {
  static const std::vector<std::u32string> mixed = mixed_corpus(), arabic = arabic_corpus();
  return which == 0 ? mixed : arabic;
}

void BM_Ours(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  // The data directory lies beside the executable.
  mirvane::ProfileShaper shaper(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "aconfig" /
                                "copy-paste-config.ini");
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(shaper.reshape(line));
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}

#if MIRVANE_REFERENCE_PEERS
// Runs FriBidi's steps by hand: bidi and joining types are looked up, fribidi_join_arabic works
// out the joined forms, and fribidi_shape_arabic substitutes the glyphs. The order matters, as
// each step reads what the earlier ones left in the buffers.
void BM_FriBidi(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  std::vector<FriBidiChar> str;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiJoiningType> joining;
  std::vector<FriBidiArabicProp> props;
  std::vector<FriBidiLevel> levels;
  for (auto _ : state) {
    for (const auto& line : lines) {
      const auto n = static_cast<FriBidiStrIndex>(line.size());
      // Copied afresh each time because shaping rewrites str in place.
      str.assign(line.begin(), line.end());
      types.resize(line.size());
      joining.resize(line.size());
      props.resize(line.size());
      // Level 1 is odd, hence right-to-left, for the whole line; this stands in for resolving
      // levels, which is not part of the measurement.
      levels.assign(line.size(), 1);
      fribidi_get_bidi_types(str.data(), n, types.data());
      fribidi_get_joining_types(str.data(), n, joining.data());
      // fribidi_join_arabic updates props in place, so it must start from the raw joining types.
      for (std::size_t i = 0; i < line.size(); ++i) props[i] = joining[i];
      fribidi_join_arabic(types.data(), n, levels.data(), props.data());
      fribidi_shape_arabic(FRIBIDI_FLAGS_ARABIC, levels.data(), n, props.data(), str.data());
      benchmark::DoNotOptimize(str.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}

void BM_Icu(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  std::vector<std::u16string> lines16;
  // Each code point becomes one UTF-16 unit, which holds only below U+10000; a corpus with higher
  // characters would need a real conversion.
  for (const auto& line : lines) lines16.emplace_back(line.begin(), line.end());  // all BMP
  std::u16string out;
  for (auto _ : state) {
    for (const auto& line : lines16) {
      out.resize(line.size() + 1);
      // ICU functions return at once if the code passed in already holds a failure, so each line
      // starts from U_ZERO_ERROR.
      UErrorCode error = U_ZERO_ERROR;
      int32_t n = u_shapeArabic(reinterpret_cast<const UChar*>(line.data()), static_cast<int32_t>(line.size()),
                                reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK,
                                &error);
      benchmark::DoNotOptimize(n);
      // The reporter ignores runs marked with an error, so a failure yields no ratio.
      if (U_FAILURE(error)) state.SkipWithError("u_shapeArabic failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}
#endif

void register_all() {
  const char* corpora[] = {"Mixed", "Arabic"};
  for (int c = 0; c < 2; ++c) {
    std::string suffix = std::string("/") + corpora[c];
    benchmark::RegisterBenchmark(("Shape/Ours" + suffix).c_str(), BM_Ours)->Arg(c)->Unit(benchmark::kMillisecond);
#if MIRVANE_REFERENCE_PEERS
    benchmark::RegisterBenchmark(("Shape/ICU" + suffix).c_str(), BM_Icu)->Arg(c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Shape/FriBidi" + suffix).c_str(), BM_FriBidi)->Arg(c)->Unit(benchmark::kMillisecond);
#endif
  }
}

// The comma expression calls register_all during static initialization, so the benchmarks are
// registered before main runs them.
const bool kRegistered = (register_all(), true);

}  // namespace
