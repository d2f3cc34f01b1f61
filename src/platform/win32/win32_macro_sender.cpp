/*
 * Sends a macro's keys in one of three forms, tried in order: a named key as its virtual key, a
 * character's virtual key while Alt is held, otherwise the character's UTF-16 units. hold_down and
 * hold_up maintain the set of modifiers this sender holds, and every send passes that set on with
 * the macro signature.
 */
#include "platform/win32/win32_macro_sender.h"

#include <windows.h>

#include <string>

#include "base/platform_error.h"
#include "platform/win32/key_input.h"
#include "platform/win32/key_names.h"
#include "platform/win32/key_source.h"
#include "text/utf.h"

namespace mirvane::win32 {
namespace {

std::uint32_t modifier_key(std::string_view modifier) {
  if (modifier == "shift") return VK_LSHIFT;
  if (modifier == "alt_l" || modifier == "alt") return VK_LMENU;
  if (modifier == "ctrl") return VK_LCONTROL;
  throw PlatformError("Unknown modifier: " + std::string(modifier));
}

}  // namespace

void Win32MacroSender::send(std::string_view key, bool down) {
  if (std::uint32_t vk = word_key(key)) {
    // Narrowed to the left-hand key, the one hold_down uses, so that a modifier pressed by name
    // and one held are the same key.
    if (vk == VK_SHIFT) vk = VK_LSHIFT;
    if (vk == VK_CONTROL) vk = VK_LCONTROL;
    if (vk == VK_MENU) vk = VK_LMENU;
    send_plain_virtual_key(vk, down, kMacroSignature, own_holds_.load());
    return;
  }
  if (key.empty()) throw PlatformError("Empty key name");
  if (alt_holds_.load() > 0) {
    if (const std::uint32_t vk = virtual_key_for(key)) {
      send_plain_virtual_key(vk, down, kMacroSignature, own_holds_.load());
      return;
    }
  }
  // A press asks for the down half only, a release for the up half only.
  send_plain_units(utf8_to_utf16(key), down, !down, kMacroSignature, own_holds_.load());
}

void Win32MacroSender::press(std::string_view key) { send(key, true); }

void Win32MacroSender::release(std::string_view key) { send(key, false); }

void Win32MacroSender::hold_down(std::string_view modifier) {
  const std::uint32_t vk = modifier_key(modifier);
  send_plain_virtual_key(vk, true, kMacroSignature, own_holds_.load());
  own_holds_ |= modifier_bit(vk);
  if (vk == VK_LMENU) ++alt_holds_;
}

void Win32MacroSender::hold_up(std::string_view modifier) {
  const std::uint32_t vk = modifier_key(modifier);
  // The guard keeps an Alt release without a hold from taking the count below zero.
  if (vk == VK_LMENU && alt_holds_.load() > 0) --alt_holds_;
  own_holds_ &= static_cast<Modifiers>(~modifier_bit(vk));
  send_plain_virtual_key(vk, false, kMacroSignature, own_holds_.load());
}

}  // namespace mirvane::win32
