#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvane {

// Whether a lower-cased window title belongs to a target application: some entry of the
// application list occurs in it (plain containment, entries in list order). An empty entry
// occurs in every title.
inline bool is_target_title(std::string_view lower_title, const std::vector<std::string>& apps_to_interact) {
  for (const std::string& app : apps_to_interact)
    if (lower_title.find(app) != std::string_view::npos) return true;
  return false;
}

}  // namespace mirvane
