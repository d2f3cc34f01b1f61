// The configuration file load on arbitrary bytes, then a save merging one member: the load
// leaves consistent settings, and the save keeps every member the file held, or for a file that
// is not a JSON object keeps it byte for byte beside as NAME.bak and writes a fresh object.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "settings/configuration_file.h"
#include "settings/data_files.h"
#include "settings/settings.h"
#include "text/clipboard_converter.h"
#include "settings/shaper_manager.h"
#include "text/shaper_slots.h"

using namespace mirvane;
using json = nlohmann::ordered_json;

namespace {

class IdentityShaper final : public ArabicShaper {
 public:
  std::u32string reshape(std::u32string_view text) const override { return std::u32string(text); }
};

bool is_flag(int v) { return v == 0 || v == 1; }

void check_consistent(const Settings& s, const TrayFlags& tray, bool group_one_done) {
  for (int v : {s.optimize_for_arabic.load(), s.optimize_for_kurdish.load(), s.interact_all_apps.load(),
                s.interact_with_specific_apps.load(), s.tashkeel_in_copy_paste.load(),
                s.tashkeel_in_continuous_writing.load(), s.textpic_enabled.load(), s.textpic_bg_transparent.load(),
                s.start_in_running_mode.load(), s.start_minimized.load(), s.saved_always_on_top.load(),
                s.saved_auto_line_break.load()})
    FUZZ_CHECK(is_flag(v));
  FUZZ_CHECK(s.optimize_for_kurdish == 1 - s.optimize_for_arabic);
  FUZZ_CHECK(*s.reshaper_config_file_dir.get() == (s.optimize_for_arabic ? "/aconfig/" : "/kconfig/"));
  FUZZ_CHECK(s.interact_with_specific_apps == 1 - s.interact_all_apps);
  // The defaults differ between a live flag and its default field; the file sets both alike.
  if (group_one_done) {
    FUZZ_CHECK(s.always_on_top == (s.saved_always_on_top != 0));
    FUZZ_CHECK(s.auto_line_break == (s.saved_auto_line_break != 0));
  }
  // After the start-up fallbacks the check marks show the live flags, from the file or not.
  FUZZ_CHECK(tray.always_on_top_state == s.always_on_top.load());
  FUZZ_CHECK(tray.fix_after_numbers_state == s.interact_with_numbers_continuous_writing.load());
  FUZZ_CHECK(tray.fix_after_special_characters_state == s.interact_with_special_characters_continuous_writing.load());
  FUZZ_CHECK(tray.fix_after_non_right_to_left_language_state ==
             s.interact_with_non_right_to_left_language_continuous_writing.load());
  FUZZ_CHECK(tray.auto_line_break_copy_paste_state == s.auto_line_break.load());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScratchDir dir;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  Settings settings;
  TrayFlags tray;
  ShaperSlots slots;
  int builds = 0;
  ShaperManager shapers(settings, slots, dir.path(), [&](const std::filesystem::path&) -> std::shared_ptr<const ArabicShaper> {
    ++builds;
    return std::make_shared<IdentityShaper>();
  });
  ConfigurationFile config(dir.path(), settings, tray, shapers);
  fuzz::write_file(config.path(), bytes);

  // What the file holds as the program reads it, when that is an object the program takes:
  // one nested at most 512 levels deep.
  json before;
  bool object = false;
  try {
    int depth = 0;
    before = json::parse(read_text_file(config.path()), [&depth](int d, json::parse_event_t, json&) {
      depth = std::max(depth, d);
      return true;
    });
    object = before.is_object() && depth <= 512;
  } catch (const std::exception&) {
  }

  const ConfigLoadResult result = config.load();
  config.apply_startup_fallbacks(result);
  FUZZ_CHECK(result.parsed);
  FUZZ_CHECK(result.damage.has_value() == !object);
  FUZZ_CHECK(builds <= 2);
  check_consistent(settings, tray, result.tray_flags_set);
  // The line length the file gave, number or text, is a width of at least 1 or a clear error.
  try {
    FUZZ_CHECK(line_length_width(*settings.auto_line_break_spinbox_value.get()) >= 1);
  } catch (const std::invalid_argument&) {
  }

  config.save_debug_mode(true);
  const std::string after = fuzz::read_file(config.path());
  std::filesystem::path backup = config.path();
  backup += ".bak";
  if (!object) {
    FUZZ_CHECK(fuzz::read_file(backup) == bytes);
    const json fresh = json::parse(after);
    FUZZ_CHECK(fresh.is_object() && fresh["debug_mode"] == 1);
  } else {
    json expected = before;
    expected["debug_mode"] = 1;
    FUZZ_CHECK(json::parse(after) == expected);
  }
  {
    Settings reloaded_settings;
    TrayFlags reloaded_tray;
    ShaperManager reloaded_shapers(reloaded_settings, slots, dir.path(),
                                   [](const std::filesystem::path&) { return std::make_shared<IdentityShaper>(); });
    ConfigurationFile reloaded(dir.path(), reloaded_settings, reloaded_tray, reloaded_shapers);
    const ConfigLoadResult again = reloaded.load();
    FUZZ_CHECK(again.parsed && !again.damage && again.debug_mode_set && reloaded_settings.debug_mode);
  }
  if (!object) std::filesystem::remove(backup);
  // No temporary is left beside the file.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(config.path().parent_path()))
    names.insert(e.path().filename().string());
  FUZZ_CHECK(names == std::set<std::string>{"configuration.json"});
  return 0;
}
