#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/arabic_shaper_interface.h"
#include "text/bidi_reorder.h"
#include "text/ucd.h"

namespace mirvane::testing {

// Stands in for the reorderer where the converter's own logic is under test: it reverses each
// line (split at U+000A, kept in place), which is what the algorithm does to a right-to-left
// line without brackets or numbers (keeping each mark after its base where asked to), and
// records what it was given.
class FakeBidi final : public BidiReorder {
 public:
  std::u32string reorder(std::u32string_view text) const override {
    if (fail) throw std::runtime_error("reorder failed");
    if (record) calls.emplace_back(text);
    characters += text.size();
    ++call_count;
    std::u32string out(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= out.size(); ++i) {
      if (i == out.size() || out[i] == U'\n') {
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(i));
        start = i + 1;
      }
    }
    return out;
  }
  void reorder_clusters_to(std::u32string_view text, const Sink& sink) const override {
    if (fail) throw std::runtime_error("reorder failed");
    if (record) cluster_calls.emplace_back(text);
    const auto is_mark = [](char32_t c) {
      const ucd::GeneralCategory g = ucd::general_category(c);
      return ucd::combining_class(c) > 0 || g == ucd::GeneralCategory::Mn || g == ucd::GeneralCategory::Me;
    };
    std::u32string out;
    std::size_t end = text.find(U'\n');
    for (std::size_t start = 0;;) {
      const std::size_t stop = end == std::u32string_view::npos ? text.size() : end;
      for (std::size_t e = stop; e > start;) {
        std::size_t b = e - 1;
        while (b > start && is_mark(text[b])) --b;
        out.append(text.substr(b, e - b));
        e = b;
      }
      if (end == std::u32string_view::npos) break;
      out.push_back(U'\n');
      start = end + 1;
      end = text.find(U'\n', start);
    }
    sink(out);
  }

  bool fail = false;
  bool record = true;  // off for calls from several threads
  mutable std::vector<std::u32string> calls;
  mutable std::vector<std::u32string> cluster_calls;
  mutable std::atomic<std::size_t> characters{0};
  mutable std::atomic<std::size_t> call_count{0};
};

// A shaper reduced to what the converter relies on: lam followed by alef becomes the lam-alef
// ligature (so the text can get shorter), everything else comes out unchanged.
class FakeShaper final : public ArabicShaper {
 public:
  std::u32string reshape(std::u32string_view text) const override {
    if (fail) throw std::runtime_error("shaper failed");
    if (record) calls.emplace_back(text);
    characters += text.size();
    ++call_count;
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == 0x0644 && i + 1 < text.size() && text[i + 1] == 0x0627) {
        out.push_back(0xFEFB);
        ++i;
      } else {
        out.push_back(text[i]);
      }
    }
    return out;
  }

  bool fail = false;
  bool record = true;  // off for calls from several threads
  mutable std::vector<std::u32string> calls;
  mutable std::atomic<std::size_t> characters{0};
  mutable std::atomic<std::size_t> call_count{0};
};

}  // namespace mirvane::testing
