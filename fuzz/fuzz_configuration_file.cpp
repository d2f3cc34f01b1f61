// The configuration file load on arbitrary bytes, then a save merging one member: the load
// leaves consistent settings (or, for a file it cannot parse, the defaults), and the save either
// keeps every member the file held or leaves the file byte for byte.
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

void check_defaults(const Settings& s) {
  const Settings d;
  FUZZ_CHECK(s.optimize_for_arabic == d.optimize_for_arabic && s.interact_all_apps == d.interact_all_apps &&
             s.tashkeel_in_copy_paste == d.tashkeel_in_copy_paste && s.textpic_size == d.textpic_size &&
             s.textpic_dpi == d.textpic_dpi && s.textpic_align == d.textpic_align &&
             *s.textpic_font.get() == *d.textpic_font.get() && s.auto_line_break == d.auto_line_break &&
             s.always_on_top == d.always_on_top && s.start_minimized == d.start_minimized && !s.debug_mode);
  const LineLength& l = *s.auto_line_break_spinbox_value.get();
  FUZZ_CHECK(!l.is_text && l.number == 50);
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
  FUZZ_CHECK(result.parsed == object);
  FUZZ_CHECK(builds <= 2);
  if (!result.parsed) {
    check_defaults(settings);
    FUZZ_CHECK(builds == 0);
  }
  check_consistent(settings, tray, result.tray_flags_set);
  // The line length the file gave, number or text, is a width of at least 1 or a clear error.
  try {
    FUZZ_CHECK(line_length_width(*settings.auto_line_break_spinbox_value.get()) >= 1);
  } catch (const std::invalid_argument&) {
  }

  config.save_debug_mode(true);
  const std::string after = fuzz::read_file(config.path());
  if (!object) {
    FUZZ_CHECK(after == bytes);
  } else {
    json expected = before;
    expected["debug_mode"] = 1;
    FUZZ_CHECK(json::parse(after) == expected);
    Settings reloaded_settings;
    TrayFlags reloaded_tray;
    ShaperManager reloaded_shapers(reloaded_settings, slots, dir.path(),
                                   [](const std::filesystem::path&) { return std::make_shared<IdentityShaper>(); });
    ConfigurationFile reloaded(dir.path(), reloaded_settings, reloaded_tray, reloaded_shapers);
    const ConfigLoadResult again = reloaded.load();
    FUZZ_CHECK(again.parsed && again.debug_mode_set && reloaded_settings.debug_mode);
  }
  // No temporary is left beside the file.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(config.path().parent_path()))
    names.insert(e.path().filename().string());
  FUZZ_CHECK(names == std::set<std::string>{"configuration.json"});
  return 0;
}
