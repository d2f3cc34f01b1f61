#pragma once

#include <atomic>
#include <string>

#include "base/shared_value.h"

namespace mirvane {

// The line length a fresh installation and Reset and save use, and the one copied text is
// wrapped at when the stored one cannot be used.
inline constexpr int kFactoryLineLength = 50;

// The line length as the configuration or the Auto line break spinbox holds it: a whole number,
// or the text the user typed (which may not be a number at all).
struct LineLength {
  bool is_text = false;
  long long number = kFactoryLineLength;
  std::string text;
};

// The settings a clipboard conversion reads, each loaded afresh at every call, so a change the
// user makes applies to the next copy.
struct ConverterSettings {
  const std::atomic<bool>& auto_line_break;
  const SharedValue<LineLength>& line_length;
};

}  // namespace mirvane
