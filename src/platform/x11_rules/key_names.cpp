#include "platform/x11_rules/key_names.h"

#include <array>
#include <cstdio>

#include "text/utf.h"

namespace mirvane::x11_rules {
namespace {

struct WordRow {
  Keysym keysym;
  std::string_view word;
};

// The first row of a word is the keysym it is sent as.
constexpr WordRow kWords[] = {
    {0xff08, "backspace"},   {0xff09, "tab"},         {0xfe20, "tab"},  // ISO_Left_Tab: Shift+Tab
    {0xff0b, "clear"},       {0xff0d, "enter"},       {0xff8d, "enter"},  // KP_Enter
    {0xffe1, "shift"},       {0xffe2, "shift"},       {0xffe3, "ctrl"},  {0xffe4, "ctrl"},
    {0xffe9, "alt"},         {0xffea, "alt"},         {0xffe7, "alt"},   {0xffe8, "alt"},  // Meta
    {0xfe03, "alt gr"},      {0xff13, "pause"},       {0xffe5, "caps lock"},
    {0xff1b, "esc"},         {0x0020, "space"},       {0xff80, "space"},  // KP_Space
    {0xff55, "page up"},     {0xff9a, "page up"},     {0xff56, "page down"}, {0xff9b, "page down"},
    {0xff57, "end"},         {0xff9c, "end"},         {0xff50, "home"},  {0xff95, "home"},
    {0xff51, "left"},        {0xff96, "left"},        {0xff52, "up"},    {0xff97, "up"},
    {0xff53, "right"},       {0xff98, "right"},       {0xff54, "down"},  {0xff99, "down"},
    {0xff60, "select"},      {0xff61, "print screen"}, {0xff62, "execute"},
    {0xff63, "insert"},      {0xff9e, "insert"},      {0xffff, "delete"}, {0xff9f, "delete"},
    {0xff6a, "help"},        {0xffeb, "windows"},     {0xffec, "windows"}, {0xff67, "menu"},
    {0xff7f, "num lock"},    {0xff14, "scroll lock"},
    // Group switching keys type nothing; named so that they never reach the engine as letters.
    {0xfe08, "next group"},  {0xfe0a, "previous group"},
};

constexpr Keysym kF1 = 0xffbe;
constexpr std::array<std::string_view, 24> kFunctionKeys = {
    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};

bool printable(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

// A hotkey names its key in lower case; letters come unshifted from the first group.
Keysym hotkey_key(std::string_view part) {
  if (const Keysym k = word_keysym(part)) return k;
  if (part.size() == 1) {
    const char c = part[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<Keysym>(c);
  }
  return 0;
}

}  // namespace

std::string_view key_word(Keysym keysym) noexcept {
  for (const WordRow& row : kWords)
    if (row.keysym == keysym) return row.word;
  if (keysym >= kF1 && keysym < kF1 + kFunctionKeys.size()) return kFunctionKeys[keysym - kF1];
  return {};
}

Keysym word_keysym(std::string_view word) noexcept {
  if (word == "alt_l") return 0xffe9;
  for (const WordRow& row : kWords)
    if (row.word == word) return row.keysym;
  for (std::size_t i = 0; i < kFunctionKeys.size(); ++i)
    if (kFunctionKeys[i] == word) return kF1 + static_cast<Keysym>(i);
  return 0;
}

Keysym character_keysym(char32_t c) noexcept {
  if (!printable(c)) return 0;
  if (c < 0x100) return static_cast<Keysym>(c);
  return 0x01000000 | static_cast<Keysym>(c);
}

std::string key_event_name(Keysym keysym, char32_t produced) {
  if (const std::string_view word = key_word(keysym); !word.empty()) return std::string(word);
  std::string name;
  // The lam-alef keys of Arabic layouts carry the ligature's isolated form, but applications
  // (Tk) store the two letters, as Windows reports the key.
  if (produced >= 0xFEF5 && produced <= 0xFEFB && (produced & 1)) {
    constexpr char32_t kAlef[] = {0x0622, 0x0623, 0x0625, 0x0627};  // with madda, hamza above, below; plain
    append_utf8(name, 0x0644);
    append_utf8(name, kAlef[(produced - 0xFEF5) / 2]);
    return name;
  }
  if (printable(produced)) {
    append_utf8(name, produced);
    return name;
  }
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "keysym_0x%x", static_cast<unsigned>(keysym));
  return buffer;
}

ModifierKinds modifier_kind(Keysym keysym) noexcept {
  switch (keysym) {
    case 0xffe1:
    case 0xffe2: return kShift;
    case 0xffe3:
    case 0xffe4: return kCtrl;
    case 0xffe7:
    case 0xffe8:
    case 0xffe9:
    case 0xffea: return kAlt;
    case 0xffeb:
    case 0xffec: return kSuper;
    default: return 0;
  }
}

std::optional<Hotkey> parse_hotkey(std::string_view combo) {
  Hotkey hotkey;
  while (true) {
    const auto plus = combo.find('+');
    const std::string_view part = combo.substr(0, plus);
    const Keysym key = hotkey_key(part);
    if (key == 0) return std::nullopt;
    if (const ModifierKinds kind = modifier_kind(key)) {
      hotkey.modifiers |= kind;
    } else {
      if (hotkey.key != 0) return std::nullopt;
      hotkey.key = key;
    }
    if (plus == std::string_view::npos) break;
    combo.remove_prefix(plus + 1);
  }
  return hotkey;
}

bool completes_hotkey(const Hotkey& hotkey, Keysym keysym, ModifierKinds held, bool repeat) noexcept {
  if (repeat || held != hotkey.modifiers) return false;
  if (hotkey.key != 0) return keysym == hotkey.key;
  return (modifier_kind(keysym) & hotkey.modifiers) != 0;
}

}  // namespace mirvane::x11_rules
