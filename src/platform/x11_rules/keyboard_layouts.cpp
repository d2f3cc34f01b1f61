#include "platform/x11_rules/keyboard_layouts.h"

#include <charconv>

namespace mirvane::x11_rules {
namespace {

constexpr std::size_t kMaxGroups = 4;
constexpr std::uintptr_t kGroupMark = 0x10000;  // (group + 1) above the language

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Symbols parts that add keys to every group rather than naming a layout.
bool is_layout_part(std::string_view name) {
  for (std::string_view common : {"pc", "inet", "group", "level3", "level5", "altwin", "ctrl", "compose",
                                  "capslock", "shift", "keypad", "kpdl", "nbsp", "terminate", "srvr_ctrl",
                                  "lv3", "eurosign", "rupeesign", "japan", "korean", "evdev", "base"})
    if (name == common) return false;
  return !name.empty();
}

struct LanguageRow {
  std::string_view layout, variant;  // an empty variant: any
  std::uint16_t language;
};

// The right-to-left rows follow the monitor's layout table; a few common left-to-right ones
// give their own language rather than 0.
constexpr LanguageRow kLanguages[] = {
    {"il", "", 0x40d},         {"ara", "", 0x401},       {"dz", "ar", 0x1401},   {"ma", "", 0x1801},
    {"tn", "", 0x1c01},        {"sy", "", 0x2801},       {"iq", "ku_ara", 0x492}, {"iq", "", 0x801},
    {"ir", "ku_ara", 0x2000},  {"ir", "", 0x429},        {"af", "", 0x48c},      {"pk", "", 0x420},
    {"in", "urd-phonetic", 0x820}, {"in", "urd-phonetic3", 0x820}, {"in", "urd-winkeys", 0x820},
    {"mv", "", 0x465},         {"az", "cyrillic", 0x82c}, {"az", "", 0x42c},
    {"us", "", 0x409},         {"gb", "", 0x809},        {"de", "", 0x407},      {"fr", "", 0x40c},
    {"ru", "", 0x419},         {"es", "", 0x40a},        {"it", "", 0x410},
};

}  // namespace

std::vector<XkbLayout> layouts_from_rules(std::string_view layouts, std::string_view variants) {
  std::vector<XkbLayout> groups;
  if (layouts.empty()) return groups;
  const auto names = split(layouts, ',');
  const auto kinds = split(variants, ',');
  for (std::size_t i = 0; i < names.size() && i < kMaxGroups; ++i)
    groups.push_back({std::string(names[i]), i < kinds.size() ? std::string(kinds[i]) : std::string()});
  return groups;
}

std::vector<XkbLayout> layouts_from_symbols(std::string_view symbols) {
  std::vector<XkbLayout> groups;
  for (std::string_view part : split(symbols, '+')) {
    std::size_t group = 0;
    if (const auto colon = part.find(':'); colon != std::string_view::npos) {
      const std::string_view digits = part.substr(colon + 1);
      unsigned n = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxGroups) continue;
      group = n - 1;
      part = part.substr(0, colon);
    }
    XkbLayout layout;
    if (const auto open = part.find('('); open != std::string_view::npos) {
      if (part.back() != ')') continue;
      layout.variant = std::string(part.substr(open + 1, part.size() - open - 2));
      part = part.substr(0, open);
    }
    if (!is_layout_part(part)) continue;
    layout.layout = std::string(part);
    if (groups.size() <= group) groups.resize(group + 1);
    groups[group] = std::move(layout);
  }
  return groups;
}

std::uint16_t layout_language(const XkbLayout& layout) {
  for (const LanguageRow& row : kLanguages)
    if (row.layout == layout.layout && (row.variant.empty() || row.variant == layout.variant)) return row.language;
  return 0;
}

std::uintptr_t layout_handle(unsigned group, std::uint16_t language) {
  return (static_cast<std::uintptr_t>(group % kMaxGroups) + 1) * kGroupMark | language;
}

std::optional<unsigned> handle_group(std::uintptr_t handle) {
  const std::uintptr_t mark = handle / kGroupMark;
  if (mark < 1 || mark > kMaxGroups) return std::nullopt;
  return static_cast<unsigned>(mark - 1);
}

}  // namespace mirvane::x11_rules
