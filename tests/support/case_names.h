#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"

namespace mirvane {

// Names of parameterised cases, so that GoogleTest and ctest call a case the same in every run
// (the default would print the parameter's bytes, pointers included). GoogleTest allows letters,
// digits and underscores: every other character becomes an underscore.
inline std::string case_name(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name.push_back(word ? c : '_');
  }
  return name.empty() ? std::string("Empty") : name;
}

inline const char* step_case_name(AtomicWriteStep step) {
  switch (step) {
    case AtomicWriteStep::Open: return "Open";
    case AtomicWriteStep::Write: return "Write";
    case AtomicWriteStep::Flush: return "Flush";
    case AtomicWriteStep::Close: return "Close";
    case AtomicWriteStep::Replace: return "Replace";
  }
  return "Unknown";
}

// For TestWithParam<AtomicWriteStep>.
inline std::string step_param_name(const ::testing::TestParamInfo<AtomicWriteStep>& info) {
  return step_case_name(info.param);
}

}  // namespace mirvane
