// The conversion's per-line fast paths against the full conversion, on random lines made of the
// characters that decide between them: right-to-left and Latin letters, digits of both kinds,
// brackets, marks, joiners, tatweel, explicit formatting, separators and white space.
//
// Input: the first byte sets the wrapping (bit 0 on, the width 1 + the next 4 bits), the
// profile (bit 5: the one keeping tashkeel) and the reversed verdict (bit 6); each further byte
// picks a character.
#include <cstdint>
#include <memory>
#include <string>

#include "converter_rig.h"
#include "fuzz_support.h"
#include "text/clipboard_converter.h"
#include "text/utf.h"

using namespace mirvane;

namespace {

constexpr char32_t kAlphabet[] = {
    U'a', U'Z', U' ', U' ', U' ', U'\n', U'\n', U'\r', U'\t', U'1', U'(', U')', U'[', U'<', U'-', U'.', U'%',
    0x05D0, 0x05E9, 0x05DC, 0x05B8,                  // Hebrew letters, a point
    0x0627, 0x0644, 0x0645, 0x0629, 0x0628, 0x064E,  // alef, lam, meem, teh marbuta, beh, fatha
    0x0640, 0x0653, 0x0660, 0x06F1, 0x060C,          // tatweel, maddah, Arabic digits, Arabic comma
    0x200D, 0x200C, 0x200E, 0x200F, 0x061C,          // ZWJ, ZWNJ, LRM, RLM, ALM
    0x202B, 0x202C, 0x2067, 0x2069, 0x00A0, 0x001C,  // RLE, PDF, RLI, PDI, NBSP, a separator
    0x00E9, 0x0301, 0xFEFB, 0x1F600, 0x0085,         // Latin-1, a combining accent, a ligature
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::quiet_log();
  static fuzz::ConverterRig rig;
  rig.slots.arabic_reshaper_copy_paste.store((data[0] & 0x20) ? rig.tashkeel : rig.plain);
  ClipboardConverter::Inputs inputs = rig.converter.read_inputs();
  inputs.wrap_width = (data[0] & 1) ? 1 + ((data[0] >> 1) & 0x0F) : 0;
  const bool reversed = data[0] & 0x40;

  std::u32string text;
  for (std::size_t i = 1; i < size; ++i) text.push_back(kAlphabet[data[i] % std::size(kAlphabet)]);
  const std::string expected = u32_to_utf8(rig.converter.convert(text, reversed, inputs));
  for (unsigned threads : {1u, 3u}) {
    std::string out;
    rig.converter.convert_utf8_to(u32_to_utf8(text), reversed, inputs, threads, 0,
                                  [&](std::string_view s) { out.append(s); });
    FUZZ_CHECK(out == expected);
  }
  return 0;
}
