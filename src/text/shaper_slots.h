#pragma once

#include <atomic>
#include <memory>

#include "text/arabic_shaper_interface.h"

namespace mirvane {

// The two shapers. A rebuild replaces one with a single atomic exchange; each use loads the
// current shaper once and holds it until its call returns, so a call in progress keeps the
// shaper it took and a replaced shaper is released after its last use.
struct ShaperSlots {
  std::atomic<std::shared_ptr<const ArabicShaper>> arabic_reshaper_copy_paste;
  std::atomic<std::shared_ptr<const ArabicShaper>> arabic_reshaper_continuous_writing;
};

}  // namespace mirvane
