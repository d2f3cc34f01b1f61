#include "platform/sim/sim_keys.h"

#include "platform/key_event.h"

#include <stdexcept>

#include "text/utf.h"

namespace mirvane {

std::uint8_t modifier_bits(const Modifiers& mods) {
  return static_cast<std::uint8_t>((mods.ctrl ? kModCtrl : 0) | (mods.shift ? kModShift : 0) | (mods.alt ? kModAlt : 0));
}

bool is_key_word(std::string_view name) {
  // A single ASCII character such as "a" or "5" names the character itself.
  if (name.size() < 2) return false;
  // The bytes of a non-ASCII character fall outside these ranges, so "é", two bytes in UTF-8, is
  // no key word.
  for (char c : name) {
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word_char) return false;
  }
  return true;
}

std::optional<std::string> modifier_name(std::string_view name) {
  if (name == "ctrl" || name == "ctrl_l" || name == "ctrl_r" || name == "control") return "ctrl";
  if (name == "shift" || name == "shift_l" || name == "shift_r") return "shift";
  if (name == "alt" || name == "alt_l" || name == "alt_r" || name == "alt_gr") return "alt";
  return std::nullopt;
}

bool set_modifier(Modifiers& mods, std::string_view name, bool down) {
  const auto mod = modifier_name(name);
  if (!mod) return false;
  if (*mod == "ctrl") mods.ctrl = down;
  if (*mod == "shift") mods.shift = down;
  if (*mod == "alt") mods.alt = down;
  return true;
}

std::pair<Modifiers, std::string> parse_combo(std::string_view combo) {
  Modifiers mods;
  for (;;) {
    // "ctrl+" has nothing left on the second pass and throws here, while "ctrl++" leaves "+",
    // which is returned as the key.
    if (combo.empty()) throw std::invalid_argument("empty key name");
    // Searching from the second character lets a leading "+" be the plus key itself.
    const auto plus = combo.find('+', 1);
    if (plus == std::string_view::npos) return {mods, std::string(combo)};
    const auto part = combo.substr(0, plus);
    if (!set_modifier(mods, part, true)) throw std::invalid_argument("not a modifier: " + std::string(part));
    combo.remove_prefix(plus + 1);
  }
}

std::string combo_text(const Modifiers& mods, std::string_view key) {
  // Empty for an ordinary key, which then differs from each modifier name, so no held modifier is
  // left out.
  const auto self = modifier_name(key);
  std::string out;
  auto add = [&](bool held, const char* name) {
    if (held && self != name) {
      out += name;
      out += '+';
    }
  };
  add(mods.ctrl, "ctrl");
  add(mods.shift, "shift");
  add(mods.alt, "alt");
  out += key;
  return out;
}

std::string key_for_char(char32_t c) {
  if (c == U' ') return "space";
  if (c == U'\t') return "tab";
  if (c == U'\n') return "enter";
  std::string out;
  append_utf8(out, c);
  return out;
}

}  // namespace mirvane
