#pragma once

// The clipboard converter with the product's reorderer and both copy/paste profiles, for the
// fuzz targets that convert text.
#include <memory>

#include "settings/settings.h"
#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"

namespace mirvane::fuzz {

struct ConverterRig {
  Settings settings;
  ShaperSlots slots;
  UnicodeBidi bidi;
  std::shared_ptr<const ArabicShaper> plain = load_arabic_shaper(MIRVANE_DATA_DIR "/aconfig/copy-paste-config.ini");
  std::shared_ptr<const ArabicShaper> tashkeel = load_arabic_shaper(MIRVANE_DATA_DIR "/aconfig/tashkeel-copy-paste.ini");
  ClipboardConverter converter{converter_settings(settings), slots, bidi};
};

}  // namespace mirvane::fuzz
