// Reordering throughput, ours beside ICU and FriBidi, on three generated corpora of about a
// million characters each: mixed lines (Hebrew, Arabic, Latin, digits, punctuation, brackets),
// pure Arabic, and Arabic with numbers. Each implementation reorders every line in its own encoding (ICU UTF-16,
// FriBidi and ours UTF-32) into visual order with mirroring; items are characters.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus_generator.h"
#include "text/bidi_unicode.h"
#include "text/utf.h"
#if MIRVANE_REFERENCE_PEERS
#include "../tests/reference/bidi_peers.h"
#endif

namespace {

using mirvane::bench::CorpusGenerator;
using mirvane::bench::characters;
using mirvane::bench::generate_corpus;

std::vector<std::u32string> mixed_corpus() {
  const std::u32string punctuation = U".,:;!?-%$";
  return generate_corpus(1, [&](CorpusGenerator& w, std::u32string& line) {
    switch (w.pick(0, 9)) {
      case 0: case 1: case 2: w.word(line, 0x05D0, 0x05EA); break;
      case 3: case 4: case 5: w.word(line, 0x0628, 0x064A); break;
      case 6: case 7: w.word(line, U'a', U'z'); break;
      case 8: w.digits(line, w.pick(0, 1) ? U'0' : 0x0660); break;
      default:
        line += U'(';
        w.word(line, U'a', U'z');
        line += U')';
        break;
    }
    if (w.pick(0, 4) == 0) line += punctuation[static_cast<std::size_t>(w.pick(0, 8))];
  });
}

// Pure Arabic takes the one-direction shortcut; with numbers (Arabic-Indic and European digits)
// every line goes through the whole algorithm.
std::vector<std::u32string> arabic_corpus(bool numbers) {
  return generate_corpus(
      numbers ? 3 : 2,
      [&](CorpusGenerator& w, std::u32string& line) {
        w.word(line, 0x0621, 0x064A);
        if (w.pick(0, 3) == 0) line += static_cast<char32_t>(w.pick(0x064B, 0x0652));  // haraka
        if (w.pick(0, 9) == 0) line += U'\u060C';                                     // Arabic comma
        if (numbers && w.pick(0, 5) == 0) {
          line += U' ';
          w.digits(line, w.pick(0, 1) ? U'0' : 0x0660);
        }
      },
      U".");
}

const std::vector<std::u32string>& corpus(int which) {
  static const std::vector<std::u32string> mixed = mixed_corpus(), arabic = arabic_corpus(false),
                                           arabic_numbers = arabic_corpus(true);
  return which == 0 ? mixed : which == 1 ? arabic : arabic_numbers;
}

void BM_Ours(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  mirvane::UnicodeBidi bidi;
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(bidi.reorder(line));
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}

#if MIRVANE_REFERENCE_PEERS
void BM_Icu(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  std::vector<std::u16string> lines16;
  for (const auto& line : lines) lines16.push_back(mirvane::u32_to_utf16(line));
  mirvane::reference::IcuBidi bidi;
  std::u16string out;
  for (auto _ : state) {
    for (const auto& line : lines16) benchmark::DoNotOptimize(bidi.reorder(line, out));
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}

void BM_FriBidi(benchmark::State& state) {
  const auto& lines = corpus(static_cast<int>(state.range(0)));
  mirvane::reference::FriBidi bidi;
  std::u32string out;
  for (auto _ : state) {
    for (const auto& line : lines) {
      bidi.reorder(line, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * characters(lines));
}
#endif

void register_all() {
  const char* corpora[] = {"Mixed", "Arabic", "ArabicNumbers"};
  for (int c = 0; c < 3; ++c) {
    std::string suffix = std::string("/") + corpora[c];
    benchmark::RegisterBenchmark(("Reorder/Ours" + suffix).c_str(), BM_Ours)->Arg(c)->Unit(benchmark::kMillisecond);
#if MIRVANE_REFERENCE_PEERS
    benchmark::RegisterBenchmark(("Reorder/ICU" + suffix).c_str(), BM_Icu)->Arg(c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Reorder/FriBidi" + suffix).c_str(), BM_FriBidi)->Arg(c)->Unit(benchmark::kMillisecond);
#endif
  }
}

const bool kRegistered = (register_all(), true);

}  // namespace
