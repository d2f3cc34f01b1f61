#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

class ClipboardConverter;

// Subtitle files whose cue text is converted as copied text is, everything else kept byte for
// byte.
enum class SubtitleFormat { srt, vtt, ass };

// "srt", "vtt", "ass" (also "ssa"); nullopt for any other name.
std::optional<SubtitleFormat> subtitle_format_from_name(std::string_view name);
// By the file name's extension (.srt, .vtt, .ass, .ssa, any case); nullopt for any other.
std::optional<SubtitleFormat> subtitle_format_from_path(const std::filesystem::path& path);

// How one line of cue text is converted. `convert` is the whole conversion of copied text for
// a line without markup (its result may hold several lines, joined by line feeds, when
// wrapping); a line with markup is converted piece by piece with `shape` (the text between
// two tags), the same wrapping at `wrap_width` (0: none) and `visual_order` (one line).
struct CueTextConversion {
  std::function<std::u32string(std::u32string_view)> convert;
  std::function<std::u32string(std::u32string_view)> shape;
  std::function<std::u32string(std::u32string_view)> visual_order;
  std::size_t wrap_width = 0;
};

// The conversion of copied text as the converter does it now (its shaper and wrapping read
// once), with `reversed` the reversed-text verdict on the whole file: a cue line is mostly too
// short to show alone whether it was written in visual order. Throws what
// ClipboardConverter::read_inputs throws; uses `converter` by reference.
CueTextConversion cue_text_conversion(const ClipboardConverter& converter, bool reversed);

struct SubtitleResult {
  std::string bytes;
  // Cue lines left as they were because their converted form could not be written in the
  // format (for example a WebVTT line that would hold "-->").
  std::size_t lines_kept = 0;
};

// Converts the cue text of a whole file; throws InvalidUtf8 for bytes that are not UTF-8, and
// whatever the conversion functions throw. A byte order mark and the line ends are kept.
SubtitleResult convert_subtitles(SubtitleFormat format, std::string_view bytes, const CueTextConversion& conversion);
// The same, handing the output to `write` in pieces as it goes: a cue is converted a line at a
// time and only the longest line's conversion is held. Gives the number of lines kept as they
// were; after an error, what was written is a part of the output.
std::size_t convert_subtitles(SubtitleFormat format, std::string_view bytes, const CueTextConversion& conversion,
                              const std::function<void(std::string_view)>& write);

}  // namespace mirvane
