#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace mirvane::bench {

inline constexpr std::size_t kCorpusChars = 1'000'000;

// Random words for the generated benchmark corpora, from a fixed seed so that every run
// measures the same text.
class CorpusGenerator {
 public:
  explicit CorpusGenerator(std::uint32_t seed) : random_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void word(std::u32string& out, char32_t first, char32_t last) {
    int length = pick(2, 8);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(pick(static_cast<int>(first), static_cast<int>(last)));
  }

  void digits(std::u32string& out, char32_t zero) {
    int length = pick(1, 5);
    for (int i = 0; i < length; ++i) out += static_cast<char32_t>(zero + pick(0, 9));
  }

  // An Arabic-script word; lam-alef pairs are frequent, as in real text.
  void arabic_word(std::u32string& out, bool persian) {
    static const std::u32string extra = U"\u067E\u0686\u0698\u06A9\u06AF\u06CC";
    int length = pick(2, 8);
    for (int i = 0; i < length; ++i) {
      int r = pick(0, 19);
      if (r == 0) out += U"\u0644\u0627";
      else if (persian && r < 4) out += extra[static_cast<std::size_t>(pick(0, 5))];
      else out += static_cast<char32_t>(pick(0, 1) ? pick(0x0628, 0x063A) : pick(0x0641, 0x064A));
    }
  }

 private:
  std::mt19937 random_;
};

// About kCorpusChars characters in lines of 4 to 14 words separated by spaces, each line closed
// by `line_end`. The mix is the caller's: add_word(generator, line) appends one word and
// whatever goes with it.
template <typename AddWord>
std::vector<std::u32string> generate_corpus(std::uint32_t seed, AddWord add_word, std::u32string_view line_end = U"") {
  CorpusGenerator w(seed);
  std::vector<std::u32string> lines;
  std::size_t total = 0;
  while (total < kCorpusChars) {
    std::u32string line;
    int words = w.pick(4, 14);
    for (int i = 0; i < words; ++i) {
      if (i > 0) line += U' ';
      add_word(w, line);
    }
    line += line_end;
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

inline std::int64_t characters(const std::vector<std::u32string>& lines) {
  std::int64_t n = 0;
  for (const auto& line : lines) n += static_cast<std::int64_t>(line.size());
  return n;
}

}  // namespace mirvane::bench
