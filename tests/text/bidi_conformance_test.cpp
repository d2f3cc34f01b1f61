// The Unicode conformance files for the bidirectional algorithm, every line of each.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/bidi.h"
#include "text/ucd.h"

namespace mirvane::bidi {
namespace {

using ucd::BidiClass;

// Both tests compare their failure count with this before each line, so a broken resolver gives a
// readable handful of reports. One BidiTest line can run three directions, so 9 failures may still
// become 12.
constexpr int kMaxReported = 10;

std::string unicode_file(const char* name) { return std::string(MIRVANE_UNICODE_DIR) + "/" + name; }

// An empty part between two separators is kept, but nothing follows a closing separator: "a;;b"
// gives three parts and "a;b;" gives two. The field counts asserted in the tests depend on this.
std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Extraction skips whitespace of any kind and length, so tabs, doubled spaces and a carriage
// return at the line's end never reach a word.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Levels as the files write them: "x" for characters removed by X9.
std::string format_levels(const std::vector<BidiClass>& classes, const std::vector<std::uint8_t>& levels) {
  std::string out;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (!out.empty()) out += ' ';
    // The entry stays in the list as "x", so positions still line up with the classes: L, RLE, R
    // at levels 0 and 1 gives "0 x 1".
    out += is_removed_by_x9(classes[i]) ? "x" : std::to_string(levels[i]);
  }
  return out;
}

std::string format_order(const std::vector<BidiClass>& classes, const std::vector<std::uint32_t>& order) {
  std::string out;
  for (std::uint32_t i : order) {
    // Indices count from the start of the full paragraph, so a removed character leaves a gap in
    // the numbers: with index 1 removed, three left-to-right characters give "0 2".
    if (is_removed_by_x9(classes[i])) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(i);
  }
  return out;
}

// Brings an expected list to the single-space form that format_levels and format_order write, so
// that the two can be compared as plain strings. A blank list becomes the empty string, which is
// also what those give for no characters.
std::string normalise(const std::string& list) {
  std::string out;
  for (const std::string& w : words(list)) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The lists are kept as text so that a disagreement between two ways of resolving can be appended
// to `order`, where the comparison with the expected string then fails and prints it.
struct Outcome {
  std::string levels, order;
  std::uint8_t paragraph_level;
};

// The line's order as emit_visual_runs gives it from L1-reset levels.
std::vector<std::uint32_t> emitted_order(const std::vector<std::uint8_t>& levels) {
  std::vector<std::uint32_t> order;
  emit_visual_runs(levels.data(), levels.size(), [&](std::uint32_t first, std::uint32_t last, bool backwards) {
    // `last` is inclusive: 2 to 4 backwards gives 4, 3, 2. Counting k upwards keeps the unsigned
    // arithmetic from passing below zero when a run starts at 0.
    for (std::uint32_t k = 0; k <= last - first; ++k) order.push_back(backwards ? last - k : first + k);
  });
  return order;
}

// Both orders, by reorder_line and by emit_visual_runs, must match the expected one.
Outcome run(ParagraphResolver& resolver, const std::vector<BidiClass>& classes, const char32_t* text,
            Direction direction) {
  std::vector<std::uint8_t> levels(classes.size());
  std::vector<std::uint32_t> order(classes.size());
  std::uint8_t paragraph = resolver.resolve(classes.data(), text, classes.size(), direction, levels.data());
  // Must come before the levels are formatted or passed to emitted_order, which expects them with
  // L1 already applied.
  reorder_line(classes.data(), levels.data(), classes.size(), paragraph, order.data());
  std::string listed = format_order(classes, order);
  if (const std::string emitted = format_order(classes, emitted_order(levels)); emitted != listed) {
    listed += " (emitted " + emitted + ")";
  }
  return {format_levels(classes, levels), listed, paragraph};
}

// The same by resolve_in_place and reset_line_levels, for a paragraph they take.
Outcome run_in_place(ParagraphResolver& resolver, const std::vector<BidiClass>& classes, const std::u32string& text) {
  // resolve_in_place gets a copy to work on, because the original classes are still needed below
  // for classes_present and to tell which characters X9 removes.
  std::vector<BidiClass> resolved = classes;
  std::vector<std::uint8_t> levels(classes.size());
  const std::uint8_t paragraph = resolver.resolve_in_place(resolved.data(), text.data(), text.size(), levels.data());
  reset_line_levels(text.data(), levels.data(), text.size(), paragraph, classes_present(classes.data(), classes.size()));
  return {format_levels(classes, levels), format_order(classes, emitted_order(levels)), paragraph};
}

// The same by resolve_runs, for a paragraph it takes: the levels and order of its runs.
Outcome run_direct(ParagraphResolver& resolver, const std::vector<BidiClass>& classes, const char32_t* text) {
  std::vector<LevelRun> runs;
  const std::size_t count =
      resolver.resolve_runs(classes.data(), text, classes.size(), runs, classes_present(classes.data(), classes.size()));
  // A position that no run covers keeps 255, which shows in the formatted levels and fails the
  // comparison.
  std::vector<std::uint8_t> levels(classes.size(), 0xFF);
  std::vector<std::uint32_t> order;
  // Only the first `count` entries are read, whatever the size of the vector.
  for (std::size_t r = 0; r < count; ++r) {
    const LevelRun& run = runs[r];
    for (std::uint32_t k = 0; k <= run.last - run.first; ++k) {
      levels[run.first + k] = run.level;
      // Runs are taken in the order given, and an odd level reads its run from the end: 2 to 4 at
      // level 1 gives 4, 3, 2, at level 2 it gives 2, 3, 4.
      order.push_back((run.level & 1) ? run.last - k : run.first + k);
    }
  }
  // The 0 is only a filler, as resolve_runs returns no paragraph level here; callers compare just
  // levels and order.
  return {format_levels(classes, levels), format_order(classes, order), 0};
}

// Whether resolve_runs takes the paragraph and finds the level `got` was resolved at.
bool takes_directly(const std::vector<BidiClass>& classes, const Outcome& got) {
  // A lone R forced to left-to-right has paragraph level 0 while detection gives 1, so that case
  // is left out.
  return (classes_present(classes.data(), classes.size()) & kExplicitOrBoundary) == 0 &&
         detect_paragraph_level(classes.data(), classes.size()) == got.paragraph_level;
}

TEST(BidiConformanceTest, PassesEveryCaseOfBidiTest) {
  std::ifstream in(unicode_file("BidiTest.txt"));
  ASSERT_TRUE(in) << "cannot open " << unicode_file("BidiTest.txt");
  std::map<std::string, BidiClass> by_name;
  // Relies on the enumerators running without gaps from 0 to PDI as the last; a class placed after
  // PDI would be missing from the map and stop the test at the lookup below.
  for (int c = 0; c <= static_cast<int>(BidiClass::PDI); ++c) {
    by_name[ucd::bidi_class_name(static_cast<BidiClass>(c))] = static_cast<BidiClass>(c);
  }

  // One resolver serves all cases, so a result that depended on an earlier paragraph would show as
  // a failure.
  ParagraphResolver resolver;
  std::string line, expected_levels, expected_order;
  int line_number = 0, cases = 0, failures = 0, direct = 0;
  while (std::getline(in, line) && failures < kMaxReported) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    // Expected levels and order hold for all data lines up to the next such directive, which is
    // why both strings live outside the loop.
    if (line.rfind("@Levels:", 0) == 0) {
      expected_levels = normalise(line.substr(8));
      continue;
    }
    if (line.rfind("@Reorder:", 0) == 0) {
      expected_order = normalise(line.substr(9));
      continue;
    }
    // Skips other directives, so it has to stay after the two checks above.
    if (line[0] == '@') continue;
    std::vector<std::string> fields = split(line, ';');
    ASSERT_EQ(fields.size(), 2u) << "line " << line_number;
    std::vector<BidiClass> classes;
    for (const std::string& name : words(fields[0])) {
      auto it = by_name.find(name);
      ASSERT_NE(it, by_name.end()) << "line " << line_number << ": class " << name;
      classes.push_back(it->second);
    }
    // A hexadecimal set of paragraph directions: 3 runs the case as Auto and LeftToRight, 7 runs
    // all three.
    int bits = std::stoi(fields[1], nullptr, 16);
    const std::pair<int, Direction> directions[] = {
        {1, Direction::Auto}, {2, Direction::LeftToRight}, {4, Direction::RightToLeft}};
    for (auto [bit, direction] : directions) {
      if (!(bits & bit)) continue;
      ++cases;
      // This file lists classes without characters, so the resolver gets a null text.
      Outcome got = run(resolver, classes, nullptr, direction);
      if (takes_directly(classes, got)) {
        ++direct;
        const Outcome runs = run_direct(resolver, classes, nullptr);
        if (runs.levels != got.levels || runs.order != got.order) {
          got.order += " (by runs: levels [" + runs.levels + "] order [" + runs.order + "])";
        }
      }
      if (got.levels != expected_levels || got.order != expected_order) {
        ++failures;
        ADD_FAILURE() << "line " << line_number << " (paragraph " << bit << "): " << fields[0]
                      << "\n  expected levels [" << expected_levels << "] order [" << expected_order
                      << "]\n  actual   levels [" << got.levels << "] order [" << got.order << "]";
      }
    }
  }
  // Catches a loop that ended early, through a truncated file or the failure limit, and would
  // otherwise have checked too little.
  EXPECT_GT(cases, 700000) << "the file was not read whole";
  // Without this, a change to takes_directly that turned most cases away would leave resolve_runs
  // untested while the test still passed.
  EXPECT_GT(direct, 40000) << "cases resolved by runs";
}

TEST(BidiConformanceTest, PassesEveryCaseOfBidiCharacterTest) {
  std::ifstream in(unicode_file("BidiCharacterTest.txt"));
  ASSERT_TRUE(in) << "cannot open " << unicode_file("BidiCharacterTest.txt");

  ParagraphResolver resolver;
  std::string line;
  int line_number = 0, cases = 0, failures = 0, in_place = 0;
  while (std::getline(in, line) && failures < kMaxReported) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, ';');
    ASSERT_EQ(fields.size(), 5u) << "line " << line_number;
    std::u32string text;
    for (const std::string& hex : words(fields[0])) text.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    std::vector<BidiClass> classes(text.size());
    // Classes are looked up from the characters, so a wrong entry in the class data can fail a
    // case as well as a wrong resolution.
    ucd::bidi_classes(text.data(), text.size(), classes.data());
    int direction_field = std::stoi(fields[1]);
    Direction direction = direction_field == 0   ? Direction::LeftToRight
                          : direction_field == 1 ? Direction::RightToLeft
                                                 : Direction::Auto;
    ++cases;
    Outcome got = run(resolver, classes, text.data(), direction);
    std::string expected_levels = normalise(fields[3]), expected_order = normalise(fields[4]);
    // resolve_in_place and resolve_runs find the paragraph level themselves: cases of a given
    // direction count where it is the one found.
    if (takes_directly(classes, got)) {
      ++in_place;
      const Outcome alone = run_in_place(resolver, classes, text);
      if (alone.levels != got.levels || alone.order != got.order || alone.paragraph_level != got.paragraph_level) {
        got.order += " (in place: levels [" + alone.levels + "] order [" + alone.order + "])";
      }
      const Outcome runs = run_direct(resolver, classes, text.data());
      if (runs.levels != got.levels || runs.order != got.order) {
        got.order += " (by runs: levels [" + runs.levels + "] order [" + runs.order + "])";
      }
    }
    int expected_paragraph = std::stoi(fields[2]);
    // detect_paragraph_level is P2-P3 on its own; it must agree wherever the level is detected.
    int detected = direction == Direction::Auto ? detect_paragraph_level(classes.data(), classes.size())
                                                : expected_paragraph;
    if (got.levels != expected_levels || got.order != expected_order || got.paragraph_level != expected_paragraph ||
        detected != expected_paragraph) {
      ++failures;
      // The paragraph level is widened to int for printing, since a stream would write a
      // std::uint8_t as a character.
      ADD_FAILURE() << "line " << line_number << ": " << fields[0] << " (direction " << direction_field
                    << ")\n  expected paragraph " << expected_paragraph << " levels [" << expected_levels
                    << "] order [" << expected_order << "]\n  actual   paragraph "
                    << int{got.paragraph_level} << " (detected alone " << detected << ") levels [" << got.levels << "] order [" << got.order << "]";
    }
  }
  EXPECT_GT(cases, 90000) << "the file was not read whole";
  EXPECT_GT(in_place, 10000) << "cases resolved in place and by runs";
}

}  // namespace
}  // namespace mirvane::bidi
