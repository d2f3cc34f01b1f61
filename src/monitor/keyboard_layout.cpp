#include "monitor/keyboard_layout.h"

#include <algorithm>
#include <exception>

#include "base/logging.h"
#include "text/ucd.h"

namespace mirvane {

// Azerbaijani (0x42c Latin, 0x82c Cyrillic) is written left to right; its Arabic script has no
// language id of its own, and its layouts are recognised by their letters.
const std::array<KeyboardLayoutRow, 24> all_keyboard_layouts_to_interact = {{
    {"0x401", "Arabic - Saudi Arabia"},
    {"0x1401", "Arabic - Algeria"},
    {"0x3c01", "Arabic - Bahrain"},
    {"0xc01", "Arabic - Egypt"},
    {"0x801", "Arabic - Iraq"},
    {"0x2c01", "Arabic - Jordan"},
    {"0x3401", "Arabic - Kuwait"},
    {"0x3001", "Arabic - Lebanon"},
    {"0x1001", "Arabic - Libya"},
    {"0x1801", "Arabic - Morocco"},
    {"0x2001", "Arabic - Oman"},
    {"0x4001", "Arabic - Qatar"},
    {"0x2801", "Arabic - Syria"},
    {"0x1c01", "Arabic - Tunisia"},
    {"0x3801", "Arabic - U.A.E."},
    {"0x2401", "Arabic - Yemen"},
    {"0x40d", "Hebrew"},
    {"0x429", "Farsi"},
    {"0x48c", "Persian (Afghanistan)"},
    {"0x420", "Urdu"},
    {"0x820", "Urdu - India"},
    {"0x465", "Maldives"},
    {"0x492", "Central Kurdish"},
    {"0x2000", "Kurdish (Perso-Arabic, Iran)"},
}};

bool is_right_to_left_layout(std::string_view id) {
  return std::any_of(all_keyboard_layouts_to_interact.begin(), all_keyboard_layouts_to_interact.end(),
                     [id](const KeyboardLayoutRow& row) { return row.id == id; });
}

bool is_right_to_left_layout(const std::optional<std::string>& id) {
  return id.has_value() && is_right_to_left_layout(std::string_view(*id));
}

std::string layout_id_from_handle(std::uintptr_t layout_handle) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned language = static_cast<unsigned>(layout_handle & 0xFFFF);
  char digits[4];
  int n = 0;
  // The body runs at least once, so a zero language still gives "0x0". Digits come out lowest
  // first: 0x0429 yields 9, 2, 4, and the loop below reverses them into "0x429". Sixteen bits fill
  // at most the four slots.
  do {
    digits[n++] = kHex[language & 0xF];
    language >>= 4;
  } while (language != 0);
  std::string id = "0x";
  while (n > 0) id.push_back(digits[--n]);
  return id;
}

std::optional<bool> letters_are_right_to_left(std::u32string_view letters) {
  int right_to_left = 0, left_to_right = 0;
  for (const char32_t c : letters) {
    const ucd::BidiClass bidi = ucd::bidi_class(c);
    if (bidi == ucd::BidiClass::R || bidi == ucd::BidiClass::AL) ++right_to_left;
    if (bidi == ucd::BidiClass::L) ++left_to_right;
  }
  if (right_to_left == 0 && left_to_right == 0) return std::nullopt;
  return right_to_left > left_to_right;
}

bool layout_is_right_to_left(std::uint16_t language, std::optional<bool> letters_right_to_left) {
  const bool transient = language == 0x2000 || language == 0x2400 || language == 0x2800 || language == 0x2C00;
  const bool in_table = is_right_to_left_layout(std::string_view(layout_id_from_handle(language)));
  if (letters_right_to_left.value_or(false)) return true;
  if (!letters_right_to_left) return in_table;
  return in_table && !transient;
}

namespace {

// The layout in front; nullopt, with the failure's text in `error` when the query failed.
std::optional<LayoutInFront> query_layout_in_front(Desktop& desktop, std::optional<std::string>& error) {
  try {
    const std::optional<std::uintptr_t> in_front = layout_in_front(desktop);
    if (!in_front) return std::nullopt;
    const std::uintptr_t handle = *in_front;
    LayoutInFront layout{layout_id_from_handle(handle), false};
    layout.right_to_left = layout_is_right_to_left(static_cast<std::uint16_t>(handle & 0xFFFF),
                                                   letters_are_right_to_left(desktop.layout_letters(handle)));
    return layout;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace

std::optional<LayoutInFront> read_layout_in_front(Desktop& desktop) {
  std::optional<std::string> error;
  std::optional<LayoutInFront> layout = query_layout_in_front(desktop, error);
  if (error) log_warning(*error);
  return layout;
}

std::optional<LayoutInFront> LayoutInFrontReader::read(Desktop& desktop) {
  std::optional<std::string> error;
  std::optional<LayoutInFront> layout = query_layout_in_front(desktop, error);
  if (layout) failing_ = false;
  if (error && !failing_) {
    failing_ = true;
    log_warning(*error);
  }
  return layout;
}

bool layout_change_restarts(const std::optional<std::string>& startup, const std::optional<std::string>& current,
                            const std::optional<LayoutInFront>& fresh) {
  return fresh && fresh->right_to_left && current && startup != current;
}

std::optional<std::string> check_keyboard_layout(Desktop& desktop) {
  const std::optional<LayoutInFront> layout = read_layout_in_front(desktop);
  if (!layout) return std::nullopt;
  return layout->id;
}

std::optional<std::string> check_startup_keyboard_layout(Desktop& desktop) {
  try {
    // Thread 0 means the calling thread, so the answer depends on which thread makes this call.
    if (desktop.foreground_window() == 0) return layout_id_from_handle(desktop.keyboard_layout(0));
  } catch (const std::exception& e) {
    log_warning(e.what());
    return std::nullopt;
  }
  return check_keyboard_layout(desktop);
}

}  // namespace mirvane
