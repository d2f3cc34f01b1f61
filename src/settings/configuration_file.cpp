#include "settings/configuration_file.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>

#include "base/logging.h"
#include "platform/atomic_file.h"
#include "settings/config_json.h"
#include "settings/data_files.h"
#include "settings/shaper_manager.h"

namespace mirvane {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// A member that is missing or holds a value its field cannot take.
class MemberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* kind_of(const json& v) {
  if (v.is_string()) return "a text";
  if (v.is_boolean()) return "true or false";
  if (v.is_number_float()) return "a fractional number";
  if (v.is_number()) return "a whole number";
  if (v.is_null()) return "null";
  if (v.is_array()) return "a list";
  return "an object";
}

const json& member(const json& object, const char* key) {
  const auto it = object.find(key);
  // A missing member is described by its name in single quotes.
  if (it == object.end()) throw MemberError(std::string("'") + key + "'");
  return *it;
}

[[noreturn]] void wrong_type(const char* key, const char* expected, const json& v) {
  throw MemberError(std::string("'") + key + "' must be " + expected + ", not " + kind_of(v));
}

bool is_set(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  return v.get<std::int64_t>() != 0;
}

// 0 or 1.
int flag(const json& object, const char* key) {
  const json& v = member(object, key);
  if (!v.is_boolean() && !v.is_number_integer()) wrong_type(key, "a flag (a whole number, true or false)", v);
  return is_set(v) ? 1 : 0;
}

int whole_number(const json& object, const char* key) {
  const json& v = member(object, key);
  if (!v.is_number_integer()) wrong_type(key, "a whole number", v);
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                             : (v.get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                v.get<std::int64_t>() > std::numeric_limits<int>::max()))
    throw MemberError(std::string("'") + key + "' is out of range");
  return static_cast<int>(v.get<std::int64_t>());
}

std::string text(const json& object, const char* key) {
  const json& v = member(object, key);
  if (!v.is_string()) wrong_type(key, "a text", v);
  return v.get<std::string>();
}

LineLength line_length(const json& object, const char* key) {
  const json& v = member(object, key);
  LineLength value;
  if (v.is_string()) {
    value.is_text = true;
    value.number = 0;
    value.text = v.get<std::string>();
    return value;
  }
  if (!v.is_number_integer()) wrong_type(key, "a whole number or a text", v);
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
    throw MemberError(std::string("'") + key + "' is out of range");
  value.number = v.get<std::int64_t>();
  return value;
}

int as_flag(int v) { return v != 0 ? 1 : 0; }

// Copying and writing a value recurse once per level of nesting, so a file nested deeper than
// any configuration is refused whole instead of overflowing the stack when it is saved.
constexpr int kMaxNesting = 512;

}  // namespace

ConfigurationFile::ConfigurationFile(const fs::path& data_dir, Settings& settings, TrayFlags& tray, ShaperManager& shapers)
    : path_(data_path(data_dir, "/config/configuration.json")), settings_(settings), tray_(tray), shapers_(shapers) {}

json ConfigurationFile::read_object() const {
  const std::string content = read_text_file(path_);
  json object;
  bool too_deep = false;
  try {
    object = json::parse(content, [&too_deep](int depth, json::parse_event_t, json&) {
      if (depth > kMaxNesting) too_deep = true;
      return !too_deep;
    });
  } catch (const json::exception& e) {
    throw std::runtime_error("Invalid JSON in " + quoted_path(path_) + ": " + e.what());
  }
  if (too_deep)
    throw std::runtime_error("Invalid JSON in " + quoted_path(path_) + ": values nested deeper than " +
                             std::to_string(kMaxNesting) + " levels");
  if (!object.is_object()) throw std::runtime_error(quoted_path(path_) + " does not hold a JSON object");
  return object;
}

void ConfigurationFile::write_object(const json& object) const { write_file_atomically(path_, config_json_text(object)); }

ConfigLoadResult ConfigurationFile::load() {
  ConfigLoadResult result;
  json config;
  try {
    config = read_object();
  } catch (const std::exception& e) {
    log_warning(e.what());
    return result;
  }
  result.parsed = true;
  Settings& s = settings_;

  // Each group stops at its first failure; what it applied before stays.
  auto group = [](const char* log_prefix, auto&& steps) {
    try {
      steps();
    } catch (const std::exception& e) {
      log_warning(std::string(log_prefix) + e.what());
    }
  };

  group("Failed to load config for start_in_running, Error: ", [&] {
    s.start_in_running_mode = flag(config, "start_in_running");
    s.start_minimized = flag(config, "start_minimized");
    s.always_on_top_value = flag(config, "always_on_top");
    s.always_on_top = s.always_on_top_value != 0;
    s.interact_with_numbers_continues_writing_value = flag(config, "fix_numbers");
    s.interact_with_numbers_continuous_writing = s.interact_with_numbers_continues_writing_value != 0;
    s.interact_with_special_characters_continues_writing_value = flag(config, "fix_special_characters");
    s.interact_with_special_characters_continuous_writing =
        s.interact_with_special_characters_continues_writing_value != 0;
    s.interact_with_non_right_to_left_language_continues_writing_value =
        flag(config, "fix_non_right_to_left_language");
    s.interact_with_non_right_to_left_language_continuous_writing =
        s.interact_with_non_right_to_left_language_continues_writing_value != 0;
    s.auto_line_break_value = flag(config, "auto_line_break");
    s.auto_line_break = s.auto_line_break_value != 0;
    tray_.always_on_top_state = flag(config, "always_on_top") != 0;
    tray_.fix_after_numbers_state = flag(config, "fix_numbers") != 0;
    tray_.fix_after_special_characters_state = flag(config, "fix_special_characters") != 0;
    tray_.fix_after_non_right_to_left_language_state = flag(config, "fix_non_right_to_left_language") != 0;
    tray_.auto_line_break_copy_paste_state = flag(config, "auto_line_break") != 0;
    result.tray_flags_set = true;
    s.auto_line_break_spinbox_value.set(line_length(config, "line_break_spinbox_value"));
  });

  group("", [&] {
    s.optimize_for_arabic = flag(config, "optimize_for_arabic");
    const bool arabic = s.optimize_for_arabic != 0;
    s.optimize_for_kurdish = arabic ? 0 : 1;
    s.reshaper_config_file_dir.set(arabic ? "/aconfig/" : "/kconfig/");
  });

  group("Failed to load config for interact_all_apps, Error: ", [&] {
    s.interact_all_apps = flag(config, "interact_all_apps");
    s.interact_with_specific_apps = s.interact_all_apps != 0 ? 0 : 1;
  });

  group("Failed to load config for tashkeel_in_copy_paste, Error: ", [&] {
    s.tashkeel_in_copy_paste = flag(config, "tashkeel_in_copy_paste");
    shapers_.rebuild_copy_paste();
  });

  group("Failed to load config for tashkeel_in_continuous_writing, Error: ", [&] {
    s.tashkeel_in_continuous_writing = flag(config, "tashkeel_in_continuous_writing");
    shapers_.rebuild_continuous_writing();
  });

  group("Failed to load config for textpic, Error: ", [&] {
    s.textpic_enabled = flag(config, "textpic_enabled");
    s.textpic_font.set(text(config, "textpic_font"));
    s.textpic_size = whole_number(config, "textpic_size");
    s.textpic_dpi = whole_number(config, "textpic_dpi");
    s.textpic_bg_transparent = flag(config, "textpic_bg_transparent");
    s.textpic_align = whole_number(config, "textpic_align");
  });

  group("Failed to load config for debug_mode, Error: ", [&] {
    s.debug_mode = config.contains("debug_mode") && flag(config, "debug_mode") != 0;
    result.debug_mode_set = true;
  });
  return result;
}

void ConfigurationFile::apply_startup_fallbacks(const ConfigLoadResult& result) {
  if (!result.debug_mode_set) settings_.debug_mode = false;
  if (!result.tray_flags_set) {
    tray_.always_on_top_state = settings_.always_on_top.load();
    tray_.fix_after_numbers_state = settings_.interact_with_numbers_continuous_writing.load();
    tray_.fix_after_special_characters_state = settings_.interact_with_special_characters_continuous_writing.load();
    tray_.fix_after_non_right_to_left_language_state =
        settings_.interact_with_non_right_to_left_language_continuous_writing.load();
    tray_.auto_line_break_copy_paste_state = settings_.auto_line_break.load();
  }
}

void ConfigurationFile::_save_config(const ConfigUpdates& updates) {
  try {
    json object = read_object();
    // operator[] keeps an existing member where it stands and appends a new one at the end.
    for (const auto& [key, value] : updates) object[key] = value;
    write_object(object);
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to save config: ") + e.what());
  }
}

ConfigUpdates ConfigurationFile::more_options_members() const {
  const Settings& s = settings_;
  return {
      {"start_in_running", as_flag(s.start_in_running_mode)},
      {"start_minimized", as_flag(s.start_minimized)},
      {"always_on_top", as_flag(s.always_on_top_value)},
      {"fix_numbers", as_flag(s.interact_with_numbers_continues_writing_value)},
      {"fix_special_characters", as_flag(s.interact_with_special_characters_continues_writing_value)},
      {"fix_non_right_to_left_language", as_flag(s.interact_with_non_right_to_left_language_continues_writing_value)},
      {"auto_line_break", as_flag(s.auto_line_break_value)},
      {"optimize_for_arabic", as_flag(s.optimize_for_arabic)},
      {"interact_all_apps", as_flag(s.interact_all_apps)},
      {"tashkeel_in_copy_paste", as_flag(s.tashkeel_in_copy_paste)},
      {"tashkeel_in_continuous_writing", as_flag(s.tashkeel_in_continuous_writing)},
      {"textpic_enabled", as_flag(s.textpic_enabled)},
      {"textpic_font", *s.textpic_font.get()},
      {"textpic_size", s.textpic_size.load()},
      {"textpic_dpi", s.textpic_dpi.load()},
      {"textpic_bg_transparent", as_flag(s.textpic_bg_transparent)},
      {"textpic_align", s.textpic_align.load()},
  };
}

void ConfigurationFile::set_tray_flags_from_defaults() {
  const Settings& s = settings_;
  tray_.always_on_top_state = s.always_on_top_value != 0;
  tray_.fix_after_numbers_state = s.interact_with_numbers_continues_writing_value != 0;
  tray_.fix_after_special_characters_state = s.interact_with_special_characters_continues_writing_value != 0;
  tray_.fix_after_non_right_to_left_language_state = s.interact_with_non_right_to_left_language_continues_writing_value != 0;
  tray_.auto_line_break_copy_paste_state = s.auto_line_break_value != 0;
}

void ConfigurationFile::save_more_options() { _save_config(more_options_members()); }

void ConfigurationFile::save_line_length(std::string_view spinbox_text) {
  try {
    json object = read_object();
    object["line_break_spinbox_value"] = std::string(spinbox_text);
    write_object(object);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void ConfigurationFile::save_debug_mode(bool on) { _save_config({{"debug_mode", on ? 1 : 0}}); }

void ConfigurationFile::reset_settings(const std::function<void()>& update_menu) {
  json object;
  try {
    object = read_object();
  } catch (const std::exception& e) {
    log_warning(e.what());
    return;
  }
  Settings& s = settings_;
  try {
    object["tashkeel_in_copy_paste"] = 0;
    object["tashkeel_in_continuous_writing"] = 0;
    s.tashkeel_in_copy_paste = 0;
    s.tashkeel_in_continuous_writing = 0;

    object["interact_all_apps"] = 0;
    s.interact_all_apps = 0;
    s.interact_with_specific_apps = 1;

    object["optimize_for_arabic"] = 1;
    s.optimize_for_arabic = 1;
    s.optimize_for_kurdish = 0;
    s.reshaper_config_file_dir.set("/aconfig/");
    // Unguarded: a profile that cannot be built ends the reset here, before the file is written.
    shapers_.rebuild_copy_paste();
    shapers_.rebuild_continuous_writing();

    s.start_in_running_mode = 0;
    s.start_minimized = 0;
    s.always_on_top_value = 0;
    s.interact_with_numbers_continues_writing_value = 1;
    s.interact_with_special_characters_continues_writing_value = 1;
    s.interact_with_non_right_to_left_language_continues_writing_value = 1;
    s.auto_line_break_value = 0;

    object["start_in_running"] = 0;
    object["start_minimized"] = 0;
    object["always_on_top"] = 0;
    object["fix_numbers"] = 1;
    object["fix_special_characters"] = 1;
    object["fix_non_right_to_left_language"] = 1;
    object["auto_line_break"] = 0;
    object["line_break_spinbox_value"] = 50;

    tray_.always_on_top_state = false;
    tray_.fix_after_numbers_state = true;
    tray_.fix_after_special_characters_state = true;
    tray_.fix_after_non_right_to_left_language_state = true;
    tray_.auto_line_break_copy_paste_state = false;

    object["textpic_enabled"] = 0;
    s.textpic_enabled = 0;
    object["textpic_font"] = "David";
    s.textpic_font.set("David");
    object["textpic_size"] = 24;
    s.textpic_size = 24;
    object["textpic_dpi"] = 96;
    s.textpic_dpi = 96;
    object["textpic_bg_transparent"] = 1;
    s.textpic_bg_transparent = 1;
    object["textpic_align"] = 2;
    s.textpic_align = 2;

    if (update_menu) update_menu();

    write_object(object);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

}  // namespace mirvane
