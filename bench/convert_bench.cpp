// Clipboard conversion throughput on one thread: fix_clipboard with our shaper (the copy/paste
// profile) and reorderer on about a million characters of mixed Hebrew, Arabic, Latin and digit
// lines, beside FriBidi's fribidi_log2vis, which shapes Arabic and reorders each line (what the
// fribidi command does, without its file handling). Items are characters.
// bench/convert_vs_fribidi.sh compares the two commands on files.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#if MIRVANE_REFERENCE_PEERS
#include <fribidi/fribidi.h>
#endif

namespace {

// Builds one reproducible multi-script text and times two ways of turning it into display order.
// mixed_lines makes the lines from a fixed seed, so both benchmarks get identical text although
// each generates its own copy before its timed loop. Ours converts the whole text in one call,
// while the FriBidi one goes line by line and is compiled only with the reference peers.
constexpr std::size_t kCorpusChars = 1'000'000;

const std::u32string kHebrew[] = {U"שלום", U"עולם", U"ספר", U"בית", U"ילדים", U"מחשב", U"תודה", U"היום", U"כתובית"};
const std::u32string kArabic[] = {U"السلام", U"عليكم", U"مرحبا", U"كتاب", U"مدرسة", U"الطالب", U"جميل", U"لا", U"ترجمة"};
const std::u32string kLatin[] = {U"hello", U"video", U"title", U"caption", U"frame", U"(scene)", U"export"};

std::vector<std::u32string> mixed_lines() {
  std::mt19937 random(1);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  std::vector<std::u32string> lines;
  std::size_t total = 0;
  while (total < kCorpusChars) {
    std::u32string line;
    // The target is 40 to 109 characters; the last word may carry the line past it, since the
    // length is checked only before a word is added.
    const std::size_t target = 40 + static_cast<std::size_t>(pick(70));
    while (line.size() < target) {
      if (!line.empty()) line += U' ';
      switch (pick(10)) {
        // The argument of pick must not exceed the length of the word array it indexes.
        case 0: case 1: case 2: case 3: line += kHebrew[pick(9)]; break;
        case 4: case 5: case 6: line += kArabic[pick(9)]; break;
        case 7: case 8: line += kLatin[pick(7)]; break;
        // pick(5) gives 0 to 4 and the loop counts down through 0, so a number has 1 to 5 digits.
        default: for (int i = pick(5); i >= 0; --i) line += static_cast<char32_t>(U'0' + pick(10));
      }
    }
    total += line.size() + 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::filesystem::path data_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

void Convert_Ours_Mixed(benchmark::State& state) {
  std::u32string text;
  for (const auto& line : mixed_lines()) text += line + U"\n";
  mirvane::Settings settings;
  settings.auto_line_break = false;
  mirvane::ShaperSlots shapers;
  shapers.arabic_reshaper_copy_paste.store(mirvane::load_arabic_shaper(data_dir() / "aconfig/copy-paste-config.ini"));
  const mirvane::UnicodeBidi bidi;
  const mirvane::ClipboardConverter converter(converter_settings(settings), shapers, bidi);
  for (auto _ : state) benchmark::DoNotOptimize(converter.fix_clipboard(text));
  // text.size() includes the newline of each line; the FriBidi benchmark adds 1 per line to match,
  // which keeps the two rates comparable.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The reporter in bench_main.cpp pairs results by the first and third parts of the name, so these
// must equal those of the FriBidi benchmark.
BENCHMARK(Convert_Ours_Mixed)->Name("Convert/Ours/Mixed")->Unit(benchmark::kMillisecond);

#if MIRVANE_REFERENCE_PEERS
void Convert_FriBidi_Mixed(benchmark::State& state) {
  const auto lines = mixed_lines();
  std::size_t chars = 0;
  for (const auto& line : lines) chars += line.size() + 1;
  std::u32string visual;
  for (auto _ : state) {
    for (const auto& line : lines) {
      visual.resize(line.size() + 1);
      // Reset for each line because fribidi_log2vis writes the resolved direction back; otherwise
      // one line's direction would be imposed on the next.
      FriBidiParType direction = FRIBIDI_PAR_ON;
      fribidi_log2vis(reinterpret_cast<const FriBidiChar*>(line.data()), static_cast<FriBidiStrIndex>(line.size()),
                      &direction, reinterpret_cast<FriBidiChar*>(visual.data()), nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(visual.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chars));
}
BENCHMARK(Convert_FriBidi_Mixed)->Name("Convert/FriBidi/Mixed")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
