#pragma once

#include <optional>
#include <string_view>

namespace mirvane {

// The shaping profiles installed with the program, built into it as well ("aconfig/default-config.ini"
// and the seven others), so that typing and conversion go on when an installed profile cannot be
// read. nullopt for any other name.
std::optional<std::string_view> factory_profile_text(std::string_view name);

}  // namespace mirvane
