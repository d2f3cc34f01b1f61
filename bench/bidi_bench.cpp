// Reordering throughput, ours beside ICU and FriBidi, on three generated corpora of about a
// million characters each: mixed lines (Hebrew, Arabic, Latin, digits, punctuation, brackets),
// pure Arabic, and Arabic with numbers. Each implementation reorders every line in its own encoding (ICU UTF-16,
// FriBidi and ours UTF-32) into visual order with mirroring; items are characters.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "text/bidi_unicode.h"
#include "text/utf.h"
#if MIRVANE_REFERENCE_PEERS
#include "../tests/reference/bidi_peers.h"
#endif

namespace {

constexpr std::size_t kCorpusChars = 1'000'000;

class CorpusWriter {
 public:
  explicit CorpusWriter(std::uint32_t seed) : _random(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

  void word(std::u32string& out, char32_t first, char32_t last) {
    int length = pick(2, 8);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(pick(static_cast<int>(first), static_cast<int>(last)));
  }

  void digits(std::u32string& out, char32_t zero) {
    int length = pick(1, 5);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(zero + pick(0, 9));
  }

 private:
  std::mt19937 _random;
};

std::vector<std::u32string> mixed_corpus() {
  CorpusWriter w(1);
  std::vector<std::u32string> lines;
  std::size_t total = 0;
  const std::u32string punctuation = U".,:;!?-%$";
  while (total < kCorpusChars) {
    std::u32string line;
    int words = w.pick(4, 14);
    for (int i = 0; i < words; ++i) {
      if (i > 0) line += U' ';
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
    }
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Pure Arabic takes the one-direction shortcut; with numbers (Arabic-Indic and European digits)
// every line goes through the whole algorithm.
std::vector<std::u32string> arabic_corpus(bool numbers) {
  CorpusWriter w(numbers ? 3 : 2);
  std::vector<std::u32string> lines;
  std::size_t total = 0;
  while (total < kCorpusChars) {
    std::u32string line;
    int words = w.pick(4, 14);
    for (int i = 0; i < words; ++i) {
      if (i > 0) line += U' ';
      w.word(line, 0x0621, 0x064A);
      if (w.pick(0, 3) == 0) line += static_cast<char32_t>(w.pick(0x064B, 0x0652));  // haraka
      if (w.pick(0, 9) == 0) line += U'\u060C';                                     // Arabic comma
      if (numbers && w.pick(0, 5) == 0) {
        line += U' ';
        w.digits(line, w.pick(0, 1) ? U'0' : 0x0660);
      }
    }
    line += U'.';
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

const std::vector<std::u32string>& corpus(int which) {
  static const std::vector<std::u32string> mixed = mixed_corpus(), arabic = arabic_corpus(false),
                                           arabic_numbers = arabic_corpus(true);
  return which == 0 ? mixed : which == 1 ? arabic : arabic_numbers;
}

std::int64_t characters(const std::vector<std::u32string>& lines) {
  std::int64_t n = 0;
  for (const auto& line : lines) n += static_cast<std::int64_t>(line.size());
  return n;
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
