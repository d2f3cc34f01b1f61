#pragma once

#include <stdexcept>
#include <string>

namespace mirvane {

// What every platform operation throws when the operating system refuses it. Callers catch it
// at their failure scope and log its text.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mirvane
