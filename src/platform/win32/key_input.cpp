/*
 * Builds keyboard events and injects them with SendInput, as virtual keys or as UTF-16 units. The
 * plain variants go through send_plain(), which wraps the events in a release and a restore of the
 * modifiers held at that moment, so that they do not turn the keys into shortcuts.
 * send_virtual_key() sends its one event without that wrapping.
 */
#include "platform/win32/key_input.h"

#include <windows.h>

#include <vector>

#include "base/platform_error.h"
#include "platform/win32/key_names.h"
#include "platform/win32/key_source.h"
#include "platform/win32/win32_error.h"
#include "platform/win32_rules/held_modifiers.h"

namespace mirvane::win32 {
namespace {

INPUT virtual_key_input(std::uint32_t vk, bool down, std::uintptr_t signature) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(vk);
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (is_extended_key(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
  input.ki.dwExtraInfo = signature;
  return input;
}

void send(INPUT* inputs, UINT count) {
  if (count == 0) return;
  const UINT sent = SendInput(count, inputs, sizeof(INPUT));
  // A partial send also throws, but the events already sent stay sent.
  if (sent != count) {
    if (sent == 0) throw_last_error("SendInput");
    throw PlatformError("SendInput sent " + std::to_string(sent) + " of " + std::to_string(count) + " key events");
  }
}

void add_units(std::vector<INPUT>& inputs, std::u16string_view units, bool down, bool up, std::uintptr_t signature) {
  const auto add = [&](char16_t unit, bool key_up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (key_up ? KEYEVENTF_KEYUP : 0);
    input.ki.dwExtraInfo = signature;
    inputs.push_back(input);
  };
  // Each unit is pressed and released before the next. A character outside the BMP is two units,
  // so with both flags set it makes four events.
  for (const char16_t unit : units) {
    if (down) add(unit, false);
    if (up) add(unit, true);
  }
}

// `keys` between the release and the restoring of the modifiers held now (but `kept`).
void send_plain(const std::vector<INPUT>& keys, Modifiers kept) {
  std::vector<std::uint8_t> held;
  for (const std::uint8_t vk : win32_rules::kModifierKeys)
    if (!(modifier_bit(vk) & kept) && (GetAsyncKeyState(vk) & 0x8000)) held.push_back(vk);
  const win32_rules::ModifierRelease plan = win32_rules::plan_modifier_release(held);
  std::vector<INPUT> inputs;
  inputs.reserve(plan.release.size() + keys.size() + plan.restore.size());
  // The modifier steps carry kEngineSignature, whatever signature the caller gave the keys
  // themselves.
  for (const auto& step : plan.release) inputs.push_back(virtual_key_input(step.vk, step.down, kEngineSignature));
  inputs.insert(inputs.end(), keys.begin(), keys.end());
  for (const auto& step : plan.restore) inputs.push_back(virtual_key_input(step.vk, step.down, kEngineSignature));
  // One SendInput call for the whole sequence keeps other input from landing between the release
  // and the restore.
  send(inputs.data(), static_cast<UINT>(inputs.size()));
}

}  // namespace

void send_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature) {
  INPUT input = virtual_key_input(vk, down, signature);
  send(&input, 1);
}

void tap_plain_key(std::uint32_t vk, std::uintptr_t signature) {
  // The key's own modifier bit is kept, so tapping a modifier does not first release that same
  // modifier.
  send_plain({virtual_key_input(vk, true, signature), virtual_key_input(vk, false, signature)}, modifier_bit(vk));
}

void send_plain_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature, Modifiers kept) {
  send_plain({virtual_key_input(vk, down, signature)}, static_cast<Modifiers>(kept | modifier_bit(vk)));
}

void send_plain_units(std::u16string_view units, bool down, bool up, std::uintptr_t signature, Modifiers kept) {
  std::vector<INPUT> inputs;
  inputs.reserve(units.size() * 2);
  add_units(inputs, units, down, up, signature);
  // With no units, or with neither `down` nor `up`, nothing is sent and the held modifiers are
  // left alone.
  if (!inputs.empty()) send_plain(inputs, kept);
}

}  // namespace mirvane::win32
