#pragma once

#include <string_view>

namespace mirvane {

// Whether `url` is an http or https address (scheme in any case, a host after it) with no
// spaces, control characters or quotes, which would let a shell read it as something else
// than one address.
bool is_web_address(std::string_view url);

}  // namespace mirvane
