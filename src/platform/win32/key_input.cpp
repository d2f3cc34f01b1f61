#include "platform/win32/key_input.h"

#include <windows.h>

#include <vector>

#include "base/platform_error.h"
#include "platform/win32/key_names.h"
#include "platform/win32/win32_error.h"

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
  if (sent != count) {
    if (sent == 0) throw_last_error("SendInput");
    throw PlatformError("SendInput sent " + std::to_string(sent) + " of " + std::to_string(count) + " key events");
  }
}

}  // namespace

void send_virtual_key(std::uint32_t vk, bool down, std::uintptr_t signature) {
  INPUT input = virtual_key_input(vk, down, signature);
  send(&input, 1);
}

void tap_virtual_key(std::uint32_t vk, std::uintptr_t signature) {
  INPUT inputs[2] = {virtual_key_input(vk, true, signature), virtual_key_input(vk, false, signature)};
  send(inputs, 2);
}

void send_units(std::u16string_view units, bool down, bool up, std::uintptr_t signature) {
  std::vector<INPUT> inputs;
  inputs.reserve(units.size() * 2);
  const auto add = [&](char16_t unit, bool key_up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (key_up ? KEYEVENTF_KEYUP : 0);
    input.ki.dwExtraInfo = signature;
    inputs.push_back(input);
  };
  for (const char16_t unit : units) {
    if (down) add(unit, false);
    if (up) add(unit, true);
  }
  send(inputs.data(), static_cast<UINT>(inputs.size()));
}

}  // namespace mirvane::win32
