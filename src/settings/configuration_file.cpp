#include "settings/configuration_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "base/logging.h"
#include "platform/atomic_file.h"
#include "settings/config_json.h"
#include "settings/data_files.h"
#include "settings/setting_table.h"
#include "settings/shaper_manager.h"
#include "platform/ansi_codepage.h"
#include "text/utf.h"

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

// The reference points into `object`, so it must not be used after that object is changed or
// destroyed.
const json& member(const json& object, const char* key) {
  const auto it = object.find(key);
  // A missing member is described by its name in single quotes.
  if (it == object.end()) throw MemberError(std::string("'") + key + "'");
  return *it;
}

[[noreturn]] void wrong_type(const char* key, const char* expected, const json& v) {
  throw MemberError(std::string("'") + key + "' must be " + expected + ", not " + kind_of(v));
}

// Expects a boolean or an integer, which flag() has checked before calling. Negative numbers count
// as set too: -1 gives true.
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

int whole_number(const json& object, const char* key, int min, int max) {
  const json& v = member(object, key);
  if (!v.is_number_integer()) wrong_type(key, "a whole number", v);
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)
                             : (v.get<std::int64_t>() < min || v.get<std::int64_t>() > max))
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
  // Checked before the signed read below, where an unsigned value above the signed maximum would
  // wrap to a negative length. Negative integers pass unchanged.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
    throw MemberError(std::string("'") + key + "' is out of range");
  value.number = v.get<std::int64_t>();
  return value;
}

int as_flag(int v) { return v != 0 ? 1 : 0; }

// The value a member's load reads, by its kind; throws MemberError.
void load_member(const json& config, const Setting& m, Settings& s, TrayFlags& tray) {
  if (m.absent_is_off && !config.contains(m.member)) {
    if (const auto* f = std::get_if<BoolField>(&m.field)) s.*(*f) = false;
    return;
  }
  switch (m.kind) {
    case MemberKind::flag: {
      const int v = flag(config, m.member);
      if (const auto* f = std::get_if<IntField>(&m.field)) s.*(*f) = v;
      if (const auto* f = std::get_if<BoolField>(&m.field)) s.*(*f) = v != 0;
      if (m.live) s.*m.live = v != 0;
      if (m.tray) tray.*m.tray = v != 0;
      break;
    }
    case MemberKind::whole_number: (s.*std::get<IntField>(m.field)) = whole_number(config, m.member, m.min, m.max); break;
    case MemberKind::text: (s.*std::get<TextField>(m.field)).set(text(config, m.member)); break;
    case MemberKind::line_length: (s.*std::get<LengthField>(m.field)).set(line_length(config, m.member)); break;
  }
}

// The member's field in the form the file holds it: flags 0 or 1.
json field_json(const Settings& s, const Setting& m) {
  return std::visit(
      [&](auto field) -> json {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, IntField>)
          return m.kind == MemberKind::flag ? as_flag((s.*field).load()) : (s.*field).load();
        else if constexpr (std::is_same_v<F, BoolField>)
          return (s.*field).load() ? 1 : 0;
        else if constexpr (std::is_same_v<F, TextField>)
          return *(s.*field).get();
        else {
          const auto length = (s.*field).get();
          return length->is_text ? json(length->text) : json(length->number);
        }
      },
      m.field);
}

// The field and its live flag and tray flag at the member's factory value.
void reset_fields(const Setting& m, Settings& s, TrayFlags& tray) {
  if (m.reset_sets_field) {
    if (const auto* f = std::get_if<IntField>(&m.field)) s.*(*f) = m.factory.number;
    if (const auto* f = std::get_if<BoolField>(&m.field)) s.*(*f) = m.factory.number != 0;
    if (const auto* f = std::get_if<TextField>(&m.field)) (s.*(*f)).set(m.factory.text);
  }
  if (m.tray) tray.*m.tray = m.factory.number != 0;
}

json factory_json(const Setting& m) { return m.factory.text ? json(m.factory.text) : json(m.factory.number); }

void apply_derived(const Setting& m, Settings& s) {
  switch (m.derived) {
    case Derived::none: break;
    case Derived::shaping_language: {
      const bool arabic = s.optimize_for_arabic != 0;
      s.optimize_for_kurdish = arabic ? 0 : 1;
      s.reshaper_config_file_dir.set(arabic ? "/aconfig/" : "/kconfig/");
      break;
    }
    case Derived::apps_mode: s.interact_with_specific_apps = s.interact_all_apps != 0 ? 0 : 1; break;
  }
}

void rebuild(const Setting& m, ShaperManager& shapers) {
  if (m.rebuilds == Rebuilds::copy_paste_shaper) shapers.rebuild_copy_paste();
  if (m.rebuilds == Rebuilds::continuous_writing_shaper) shapers.rebuild_continuous_writing();
}

// Whether writing the value would not give back the text it was read from: a number the
// reader keeps as a fraction (an integer beyond 64 bits among them) or a text outside ASCII.
bool writing_changes(const json& v) {
  if (v.is_number_float()) return true;
  if (v.is_string())
    return std::any_of(v.get_ref<const std::string&>().begin(), v.get_ref<const std::string&>().end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it)
      if (writing_changes(json(it.key())) || writing_changes(it.value())) return true;
  if (v.is_array()) return std::any_of(v.begin(), v.end(), [](const json& e) { return writing_changes(e); });
  return false;
}

bool is_known(const std::string& key) {
  const auto members = config_members();
  return std::any_of(members.begin(), members.end(), [&](const Setting* m) { return key == m->member; });
}

// The nlohmann description without its "[json.exception...] " tag and position, for the user.
std::string short_reason(const std::string& what) {
  std::string reason = what;
  if (reason.rfind("[json.exception.", 0) == 0) reason.erase(0, reason.find(']') + 2);
  if (const std::size_t column = reason.find(", column "); column != std::string::npos)
    if (const std::size_t colon = reason.find(": ", column); colon != std::string::npos) reason.erase(0, colon + 2);
  return reason;
}

std::string utf16_text(std::string_view bytes, bool big_endian) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a));
  }
  return utf16_to_utf8(units);
}

// The file's text, or where it cannot be decoded the damage and the text before it.
struct Decoded {
  std::string text;
  std::optional<std::size_t> damaged_line;
  std::string error;
};

Decoded decode(const std::string& bytes) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  const std::string_view head = std::string_view(bytes).substr(0, 2);
  if (head == "\xFF\xFE" || head == "\xFE\xFF")
    return {utf16_text(bytes, head == "\xFE\xFF"), 1, "the file is UTF-16 text, not text in the system code page"};
  if (std::string_view(bytes).substr(0, 3) == kUtf8Bom && !find_invalid_utf8(bytes)) return {bytes.substr(3), {}, {}};
  if (std::optional<std::string> text = ansi_to_utf8(bytes)) return {std::move(*text), {}, {}};
  // The lines before the first that is not text in the code page still hold members.
  Decoded d;
  const auto lines = decode_text_lines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i]) {
      d.damaged_line = i + 1;
      break;
    }
    d.text += *lines[i] + "\n";
  }
  if (!d.damaged_line) d.damaged_line = 1;
  d.error = "it is not text in the system code page";
  return d;
}

}  // namespace

ConfigurationFile::ConfigurationFile(const fs::path& config_dir, Settings& settings, TrayFlags& tray, ShaperManager& shapers)
    : path_(data_path(config_dir, "/configuration.json")), settings_(settings), tray_(tray), shapers_(shapers) {}

ConfigurationFile::Content ConfigurationFile::read_object() const {
  const std::string bytes = read_file_bytes(path_);
  const Decoded decoded = decode(bytes);
  const ParsedConfig parsed = parse_config_text(decoded.text);
  Content content;
  std::optional<std::size_t> line = decoded.damaged_line;
  std::string what = decoded.error;
  if (!line && parsed.damaged_line) {
    line = parsed.damaged_line;
    what = short_reason(parsed.error);
    log_warning("Invalid JSON in " + quoted_path(path_) + ": " + parsed.error);
  } else if (!line && !parsed.value.is_object()) {
    line = 1;
    what = "it holds no JSON object";
    log_warning(quoted_path(path_) + " does not hold a JSON object");
  } else if (line) {
    log_warning("Cannot read " + quoted_path(path_) + ": " + what);
  }
  content.object = parsed.value.is_object() ? parsed.value : json::object();
  if (!line) {
    for (const auto& [key, text] : member_texts(decoded.text)) {
      if (is_known(key) || !writing_changes(content.object[key])) continue;
      // Written back in the code page it was read in; a text the code page cannot hold (read
      // from a UTF-8 file) is written in the escaped form instead.
      if (std::optional<std::string> stored = utf8_to_ansi(text)) content.stored[key] = std::move(*stored);
    }
    return content;
  }

  ConfigDamage damage;
  damage.file = path_;
  damage.backup = path_;
  damage.backup += ".bak";
  damage.line = *line;
  damage.what = what;
  // Kept once per damage: a backup that already holds these bytes is left as it is.
  try {
    std::optional<std::string> kept;
    try {
      kept = read_file_bytes(damage.backup);
    } catch (const std::exception&) {
      // No backup yet.
    }
    if (kept != bytes) {
      write_file_atomically(damage.backup, bytes);
      damage.newly_kept = true;
      log_warning("Kept " + quoted_path(path_) + " as it was in " + quoted_path(damage.backup));
    }
  } catch (const std::exception& e) {
    damage.keep_failure = e.what();
    log_warning(e.what());
  }
  content.damage = std::move(damage);
  return content;
}

void ConfigurationFile::write_object(const Content& content) const {
  // A damaged file is replaced only once it is kept beside itself.
  if (content.damage && content.damage->keep_failure)
    throw std::runtime_error("Cannot replace the damaged " + quoted_path(path_) + " without keeping it: " +
                             *content.damage->keep_failure);
  write_file_atomically(path_, config_json_text(content.object, content.stored));
}

ConfigLoadResult ConfigurationFile::load() {
  ConfigLoadResult result;
  json config;
  try {
    Content content = read_object();
    config = std::move(content.object);
    result.damage = std::move(content.damage);
  } catch (const std::exception& e) {
    log_warning(e.what());
    return result;
  }
  result.parsed = true;
  kept_members_.clear();

  // One line per group that had failures; the members before and after a failure still load.
  std::string failures;
  const auto members = config_members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Setting& m = *members[i];
    auto note = [&failures](const std::string& what) { failures += (failures.empty() ? "" : "; ") + what; };
    bool loaded = true;
    try {
      load_member(config, m, settings_, tray_);
      apply_derived(m, settings_);
    } catch (const MemberError& e) {
      loaded = false;
      result.failed_members.push_back(m.member);
      if (config.contains(m.member)) kept_members_[m.member] = field_json(settings_, m);
      note(e.what());
    }
    // A shaper follows its flag only once the flag has loaded.
    try {
      if (loaded) rebuild(m, shapers_);
    } catch (const std::exception& e) {
      note(e.what());
    }
    const bool group_ends = i + 1 == members.size() || members[i + 1]->group != m.group;
    if (group_ends && !failures.empty()) {
      log_warning(m.load_failure + failures);
      failures.clear();
    }
  }
  auto failed = [&](const char* key) {
    return std::find(result.failed_members.begin(), result.failed_members.end(), key) != result.failed_members.end();
  };
  result.tray_flags_set = std::none_of(members.begin(), members.end(), [&](const Setting* m) { return m->tray && failed(m->member); });
  result.debug_mode_set = !failed("debug_mode");
  return result;
}

void ConfigurationFile::apply_startup_fallbacks(const ConfigLoadResult& result) {
  if (!result.debug_mode_set) settings_.debug_mode = false;
  for (const Setting* member : config_members()) {
    const Setting& m = *member;
    const bool loaded = result.parsed && std::find(result.failed_members.begin(), result.failed_members.end(), m.member) ==
                                             result.failed_members.end();
    if (m.tray && !loaded) tray_.*m.tray = (settings_.*m.live).load();
  }
}

void ConfigurationFile::save_members(const ConfigUpdates& updates) {
  try {
    Content content = read_object();
    std::vector<std::string> written;
    for (const auto& [key, value] : updates) {
      const auto kept = kept_members_.find(key);
      if (kept != kept_members_.end() && kept->second == value) continue;
      // operator[] keeps an existing member where it stands and appends a new one at the end.
      content.object[key] = value;
      written.push_back(key);
    }
    write_object(content);
    for (const std::string& key : written) kept_members_.erase(key);
  } catch (const std::exception& e) {
    log_warning(std::string("Failed to save config: ") + e.what());
  }
}

ConfigUpdates ConfigurationFile::more_options_members() const {
  ConfigUpdates updates;
  for (const Setting* m : config_members())
    if (m->saved_by_more_options) updates.emplace_back(m->member, field_json(settings_, *m));
  return updates;
}

void ConfigurationFile::set_tray_flags_from_defaults() {
  for (const Setting* m : config_members())
    if (m->tray) tray_.*m->tray = field_json(settings_, *m) != 0;
}

void ConfigurationFile::save_more_options() { save_members(more_options_members()); }

void ConfigurationFile::save_line_length(std::string_view spinbox_text) {
  try {
    Content content = read_object();
    content.object["line_break_spinbox_value"] = std::string(spinbox_text);
    write_object(content);
    kept_members_.erase("line_break_spinbox_value");
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void ConfigurationFile::save_debug_mode(bool on) { save_members({{"debug_mode", on ? 1 : 0}}); }

void ConfigurationFile::reset_settings(const std::function<void()>& update_menu) {
  Content content;
  try {
    content = read_object();
  } catch (const std::exception& e) {
    log_warning(e.what());
    return;
  }
  std::vector<const Setting*> order;
  for (const Setting* m : config_members())
    if (m->factory.reset) order.push_back(m);
  std::stable_sort(order.begin(), order.end(),
                   [](const Setting* a, const Setting* b) { return a->reset_step < b->reset_step; });
  try {
    for (const Setting* m : order) {
      content.object[m->member] = factory_json(*m);
      reset_fields(*m, settings_, tray_);
      apply_derived(*m, settings_);
      // Unguarded: a profile that cannot be built ends the reset here, before the file is written.
      if (m->derived == Derived::shaping_language) {
        shapers_.rebuild_copy_paste();
        shapers_.rebuild_continuous_writing();
      }
    }
    if (update_menu) update_menu();
    write_object(content);
    for (const Setting* m : order) kept_members_.erase(m->member);
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

}  // namespace mirvane
