/*
 * Joins Settings, ConfigurationFile, ListFiles and ShaperManager over one temporary folder, so
 * that tests can change settings and files together and see which profiles get built, without
 * loading a real one.
 */
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/arabic_shaper_interface.h"
#include "settings/configuration_file.h"
#include "settings/list_files.h"
#include "settings/settings.h"
#include "settings/test_files.h"
#include "settings/shaper_manager.h"
#include "text/shaper_slots.h"

namespace mirvane::testing {

// Returns the text unchanged; tests look at which profile was built, not at shaping.
class IdentityShaper final : public ArabicShaper {
 public:
  std::u32string reshape(std::u32string_view text) const override { return std::u32string(text); }
};

// A data directory with the settings, lists and a shaper manager whose builds are recorded as
// "aconfig/default-config.ini" and fail for the profiles named in `failing_profiles`.
struct SettingsFixture {
  TempDir dir;
  Settings settings;
  TrayFlags tray;
  AppLists lists;
  ShaperSlots slots;
  std::vector<std::string> built_profiles;
  std::set<std::string> failing_profiles;
  // The factory uses failing_profiles and built_profiles through this, so both must stay declared
  // above shapers. A failing profile throws before it is recorded, so built_profiles lists
  // successful builds only.
  ShaperManager shapers{settings, slots, dir.path(), [this](const std::filesystem::path& p) -> std::shared_ptr<const ArabicShaper> {
                          const std::string name =
                              p.parent_path().filename().string() + "/" + p.filename().string();
                          if (failing_profiles.count(name)) throw std::runtime_error("cannot load profile " + name);
                          built_profiles.push_back(name);
                          return std::make_shared<IdentityShaper>();
                        }};
  ConfigurationFile config{dir.path() / "config", settings, tray, shapers};
  ListFiles list_files{dir.path() / "config", lists};

  void write_config(std::string_view text) { write_bytes(config.path(), text); }
  // Gives an empty optional when the file cannot be opened.
  std::optional<std::string> config_text() const { return read_bytes(config.path()); }
};

}  // namespace mirvane::testing
