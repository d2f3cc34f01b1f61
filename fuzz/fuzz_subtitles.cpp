// Subtitle files as nobody cleaned them, through the product's conversion of cue text.
//
// Input: the first byte sets the format (its value modulo 3: SubRip, WebVTT, ASS) and the
// wrapping (bit 2 on, the width 1 + the next 3 bits); the rest is the file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/subtitle_format.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/utf.h"

using namespace mirvane;

namespace {

std::vector<std::string_view> lines_of(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t stop = bytes.find_first_of("\r\n", pos);
    if (stop == std::string_view::npos) {
      lines.push_back(bytes.substr(pos));
      break;
    }
    lines.push_back(bytes.substr(pos, stop - pos));
    pos = stop + (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

bool is_timing(std::string_view line) {
  return !line.empty() && line[0] >= '0' && line[0] <= '9' && line.find("-->") != std::string_view::npos;
}

struct Rig {
  Settings settings;
  ShaperSlots slots;
  UnicodeBidi bidi;
  ClipboardConverter converter{converter_settings(settings), slots, bidi};
  Rig() { slots.arabic_reshaper_copy_paste.store(load_arabic_shaper(MIRVANE_DATA_DIR "/aconfig/copy-paste-config.ini")); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static Rig rig;
  if (size == 0) return 0;
  const SubtitleFormat format = data[0] % 3 == 0 ? SubtitleFormat::srt : data[0] % 3 == 1 ? SubtitleFormat::vtt : SubtitleFormat::ass;
  const bool wrap = data[0] & 4;
  rig.settings.auto_line_break = wrap;
  rig.settings.auto_line_break_spinbox_value.set(LineLength{false, 1 + ((data[0] >> 3) & 7), {}});
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (find_invalid_utf8(file)) return 0;
  const bool reversed = ClipboardConverter::is_text_visually_reversed(utf8_to_u32(file));
  const SubtitleResult result = convert_subtitles(format, file, cue_text_conversion(rig.converter, reversed));

  FUZZ_CHECK(!find_invalid_utf8(result.bytes));
  FUZZ_CHECK(result.bytes.size() <= 2 * file.size() + 64 * 1024);
  // The structure stays: without wrapping every line is still a line, and the timing lines
  // are where they were, byte for byte (a converted line never becomes one).
  if (!wrap) {
    const auto in = lines_of(file), out = lines_of(result.bytes);
    FUZZ_CHECK(in.size() == out.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      FUZZ_CHECK(is_timing(in[i]) == is_timing(out[i]));
      if (is_timing(in[i])) FUZZ_CHECK(in[i] == out[i]);
    }
  }
  return 0;
}
