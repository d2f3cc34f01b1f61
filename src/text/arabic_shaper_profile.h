#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane {

// What loading a shaping profile throws: the message names the file, and the line for a bad
// line ("path:12: unknown key 'harakt'").
class ShapingProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ShapedForm : std::uint8_t { Isolated, Final, Initial, Medial };

// A shaping profile as read from its ini file (the format is described in
// data/aconfig/PROFILES.md).
struct ShapingProfile {
  bool keep_harakat = false;
  bool lam_alef_ligatures = true;
  // With ligatures on: whether marks between the lam and the alef still let them form one
  // ("on"), or only a lam right before its alef does ("adjacent").
  bool lam_alef_across_marks = true;
  bool keep_tatweel = true;
  bool keep_zero_width_joiners = true;
  // Letter followed by a combining maddah or hamza (U+0653..U+0655) is shaped as the
  // precomposed letter (alef + hamza above as U+0623), one output character for the two.
  bool compose_hamza = false;
  // The letters that are shaped, ascending, without duplicates.
  std::vector<char32_t> letters;

  // A glyph written for a letter in a position where Unicode has no presentation form for it,
  // and a combining mark after it where the glyph is another letter's that lacks the mark (heh
  // goal's forms and hamza above for U+06C2).
  struct StandIn {
    char32_t letter;
    ShapedForm form;
    char32_t glyph;
    char32_t mark = 0;  // none
  };
  std::vector<StandIn> stand_ins;
};

// Parses the text of a profile; `file_name` is how messages name it.
ShapingProfile parse_shaping_profile(std::string_view text, const std::string& file_name);
// Profiles are a few hundred bytes; a larger file than this is refused as such.
inline constexpr std::size_t kMaxProfileBytes = 1 << 20;

// Reads and parses the profile at `path`; throws ShapingProfileError when the file cannot be read
// or is larger than kMaxProfileBytes.
ShapingProfile load_shaping_profile(const std::filesystem::path& path);

// The letters of a named group of the `letters` key ("arabic", "persian", "urdu", "pashto",
// "kurdish", "other"); empty for an unknown name.
std::vector<char32_t> shaping_letter_group(std::string_view name);

}  // namespace mirvane
