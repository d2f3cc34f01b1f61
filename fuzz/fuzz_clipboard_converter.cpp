// The clipboard conversion with the real reorderer and the copy/paste shapers, on arbitrary
// UTF-16 as the clipboard holds it (odd byte counts, unpaired surrogates, NULs).
//
// Input: the first byte sets the line wrapping (bit 0 on, the width 1 + the next 4 bits) and the
// profile (bit 5: the one keeping tashkeel); the rest is the text in UTF-16LE.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converter_rig.h"
#include "fuzz_support.h"
#include "text/clipboard_converter.h"
#include "text/ucd.h"
#include "text/utf.h"

using namespace mirvane;

namespace {

bool is_explicit_formatting(char32_t c) {
  const ucd::BidiClass cls = ucd::bidi_class(c);
  return (cls >= ucd::BidiClass::LRE && cls <= ucd::BidiClass::PDI) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// A line's characters counted up to mirroring (a character and its mirror count as one),
// leaving out the explicit formatting characters, which the reorderer drops.
std::map<char32_t, int> mirror_classes(std::u32string_view line) {
  std::map<char32_t, int> counts;
  for (char32_t c : line) {
    if (is_explicit_formatting(c)) continue;
    const char32_t m = ucd::mirror(c);
    ++counts[m < c ? m : c];
  }
  return counts;
}

std::vector<std::u32string_view> lines_of(std::u32string_view text) {
  std::vector<std::u32string_view> lines;
  for (;;) {
    const std::size_t lf = text.find(U'\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::u32string_view::npos) return lines;
    text.remove_prefix(lf + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ConverterRig rig;
  if (size == 0) return 0;
  const bool wrap = data[0] & 1;
  const long long width = 1 + ((data[0] >> 1) & 0x0F);
  const auto& shaper = (data[0] & 0x20) ? rig.tashkeel : rig.plain;
  rig.slots.arabic_reshaper_copy_paste.store(shaper);
  rig.settings.auto_line_break = wrap;
  rig.settings.auto_line_break_spinbox_value.set(LineLength{false, width, {}});

  const std::u16string clipboard = fuzz::utf16_units(data + 1, size - 1);
  const std::u32string text = utf16_to_u32(clipboard);
  // With valid settings and a shaper nothing may fail: convert throws what fix_clipboard would
  // only log.
  const std::u32string out = rig.converter.convert(text);
  FUZZ_CHECK(rig.converter.fix_clipboard(text) == out);

  // Tabs become up to 8 spaces and wrapping puts a line feed in place of the gap it breaks at;
  // heh goal with hamza above may become heh goal's form and the hamza; everything else gives at
  // most one character per character.
  if (wrap) {
    FUZZ_CHECK(out.size() <= 8 * text.size());
  } else {
    FUZZ_CHECK(out.size() <= text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\u06C2')));
  }
  for (char32_t c : out) FUZZ_CHECK(c <= 0x10FFFF);

  // Every step but the reversed test works line by line: cut after a line feed, the pieces
  // convert to the same text, and so does the UTF-8 path, which converts piece by piece.
  const ClipboardConverter::Inputs inputs = rig.converter.read_inputs();
  const bool reversed = ClipboardConverter::is_text_visually_reversed(text);
  if (const std::size_t lf = text.find(U'\n', text.size() / 2); lf != std::u32string::npos) {
    const std::u32string_view whole(text);
    FUZZ_CHECK(rig.converter.convert(whole.substr(0, lf + 1), reversed, inputs) +
                   rig.converter.convert(whole.substr(lf + 1), reversed, inputs) ==
               out);
  }
  bool unpaired = false;
  for (char32_t c : text) unpaired = unpaired || (c >= 0xD800 && c <= 0xDFFF);
  if (!unpaired) FUZZ_CHECK(rig.converter.convert_utf8(u32_to_utf8(text)) == u32_to_utf8(out));

  if (!wrap) {
    // Line by line against the shaped text: the same lines, each keeping its characters up to
    // mirroring (marks stay with their bases as every line is reordered).
    const std::u32string shaped = shaper->reshape(reversed ? rig.bidi.reorder(text) : std::u32string(text));
    const auto in_lines = lines_of(shaped);
    const auto out_lines = lines_of(out);
    FUZZ_CHECK(in_lines.size() == out_lines.size());
    for (std::size_t i = 0; i < in_lines.size(); ++i)
      FUZZ_CHECK(mirror_classes(in_lines[i]) == mirror_classes(out_lines[i]));
  }
  return 0;
}
