#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/shared_value.h"

namespace mirvane {

// The two user-edited lists, each published whole after it is rebuilt. Written on the UI thread;
// the watchdog reads the application list every tick, the hook thread the special characters at
// every key.
struct AppLists {
  // Lower-case fragments of target application titles (UTF-8).
  SharedValue<std::vector<std::string>> apps_to_interact;
  // Code points the engine treats as special; nullopt (absent) means "use the built-in ranges",
  // which differs from an empty list (no character is special).
  SharedValue<std::optional<std::vector<char32_t>>> special_characters_to_interact_continuous_writing{
      std::optional<std::vector<char32_t>>(std::vector<char32_t>{})};
};

}  // namespace mirvane
