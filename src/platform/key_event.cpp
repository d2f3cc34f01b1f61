#include "platform/key_event.h"

#include <cstdio>

#include "text/utf.h"

namespace mirvane {
namespace {

struct Word {
  Key key;
  std::string_view word;
};

// The first row of a key is its word; the others are names it is also known by.
constexpr Word kWords[] = {
    {Key::Enter, "enter"},     {Key::Space, "space"},       {Key::Backspace, "backspace"},
    {Key::Delete, "delete"},   {Key::Tab, "tab"},           {Key::Escape, "esc"},
    {Key::Insert, "insert"},   {Key::Left, "left"},         {Key::Right, "right"},
    {Key::Up, "up"},           {Key::Down, "down"},         {Key::Home, "home"},
    {Key::End, "end"},         {Key::PageUp, "page up"},    {Key::PageDown, "page down"},
    {Key::Shift, "shift"},     {Key::Ctrl, "ctrl"},         {Key::Alt, "alt"},
    {Key::Win, "windows"},     {Key::CapsLock, "caps lock"}, {Key::Escape, "escape"},
    {Key::Shift, "shift_l"},   {Key::Shift, "shift_r"},     {Key::Ctrl, "ctrl_l"},
    {Key::Ctrl, "ctrl_r"},     {Key::Ctrl, "control"},      {Key::Alt, "alt_l"},
    {Key::Alt, "alt_r"},       {Key::Alt, "alt_gr"},        {Key::Enter, "return"},
};

constexpr std::string_view kFunctionKeys[] = {"f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",
                                              "f9",  "f10", "f11", "f12", "f13", "f14", "f15", "f16",
                                              "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};

}  // namespace

std::string_view key_word(Key key) noexcept {
  if (key >= Key::F1 && key <= Key::F24)
    return kFunctionKeys[static_cast<int>(key) - static_cast<int>(Key::F1)];
  for (const Word& w : kWords)
    if (w.key == key) return w.word;
  return {};
}

Key key_for_name(std::string_view name) noexcept {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
    return Key::None;
  }
  for (std::size_t i = 0; i < std::size(kFunctionKeys); ++i)
    if (kFunctionKeys[i] == name) return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(i));
  for (const Word& w : kWords)
    if (w.word == name) return w.key;
  return Key::None;
}

void set_key_text(KeyEvent& event, std::u32string_view text) noexcept {
  event.chars = {};
  event.count = static_cast<std::uint8_t>(text.size() > 3 ? 3 : text.size());
  for (std::size_t i = 0; i < text.size() && i < event.chars.size(); ++i) event.chars[i] = text[i];
}

KeyEvent key_event_for(std::string_view name, std::uint8_t modifiers, KeyOrigin origin) {
  KeyEvent event;
  event.modifiers = modifiers;
  event.origin = origin;
  event.key = key_for_name(name);
  if (!key_word(event.key).empty()) return event;
  const std::u32string text = utf8_to_u32(name);
  set_key_text(event, text);
  if (event.key == Key::None && !text.empty()) event.key = Key::Other;
  return event;
}

std::string key_event_name(const KeyEvent& event) {
  if (const std::string_view word = key_word(event.key); !word.empty()) return std::string(word);
  if (event.count > 0) return u32_to_utf8(event.text());
  char scan[16];
  std::snprintf(scan, sizeof scan, "scan_%02x", static_cast<unsigned>(event.scan));
  return scan;
}

}  // namespace mirvane
