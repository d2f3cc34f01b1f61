#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "text/arabic_shaper_interface.h"
#include "settings/settings.h"
#include "text/shaper_slots.h"

namespace mirvane {

// Builds the two shapers from the profiles the settings select, at the moments the system
// rebuilds them: start-up (first build and after the configuration load), closing the More
// options dialog, and Reset and save. All builds run on the UI thread.
class ShaperManager {
 public:
  // Builds a shaper from an absolute profile path; throws with a message naming the file (and
  // line) when the profile cannot be loaded. The default loads the profile, and when it cannot
  // be read logs why (file and line) and uses the same profile built into the program.
  using Factory = std::function<std::shared_ptr<const ArabicShaper>(const std::filesystem::path&)>;

  ShaperManager(Settings& settings, ShaperSlots& slots, std::filesystem::path data_dir, Factory factory = {});

  // First build: both shapers from the "/aconfig/" profiles without tashkeel. Throws on failure
  // (start-up cannot go on without them).
  void build_initial();
  // Rebuild one shaper from the profile the current directory and its tashkeel flag select.
  // Throws on failure; the slot then keeps its shaper.
  void rebuild_copy_paste();
  void rebuild_continuous_writing();
  // Closing the More options dialog: the directory from optimize_for_arabic, then both rebuilds,
  // each guarded by itself (a failure is logged with the error's text).
  void set_directory_from_settings();
  void rebuild_both_guarded();
  // Reset and save: tashkeel_in_copy_paste and tashkeel_in_continuous_writing 0,
  // optimize_for_arabic 1, optimize_for_kurdish 0, the directory "/aconfig/", then both rebuilds,
  // guarded.
  void reset_to_defaults();

  // data directory + reshaper_config_file_dir + file name, made absolute and normalised.
  std::filesystem::path profile_path(std::string_view file_name) const;

 private:
  std::shared_ptr<const ArabicShaper> build_shaper(const std::filesystem::path& path) const;

  Settings& settings_;
  ShaperSlots& slots_;
  std::filesystem::path data_dir_;
  Factory factory_;
};

}  // namespace mirvane
