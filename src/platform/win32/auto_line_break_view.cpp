#include "platform/win32/auto_line_break_view.h"

namespace mirvane::win32 {
namespace {

enum : int { kCheckId = 1401, kLength = 1403, kLengthArrows, kClose = 1407 };

constexpr Control kControls[] = {
    {.id = kCheckId, .window_class = L"BUTTON", .text = L"Auto line break in Copy/Paste", .style = kCheckBox,
     .at = {50, 10, 220, 20}, .binding = Check{"auto_line_break"}},
    {.text = L"New line after:", .style = SS_RIGHT | SS_CENTERIMAGE | WS_GROUP, .at = {10, 40, 130, 23}},
    {.id = kLength, .window_class = L"EDIT", .style = kEntry, .at = {145, 40, 55, 23}, .ex_style = WS_EX_CLIENTEDGE,
     .binding = DialogField::line_length},
    {.id = kLengthArrows, .window_class = UPDOWN_CLASSW, .text = L"", .style = kSpinArrows, .at = {145, 40, 0, 23},
     .low = 1, .high = 999},
    {.text = L"characters.", .style = SS_LEFT | SS_CENTERIMAGE | WS_GROUP, .at = {205, 40, 105, 23}},
    {.text = L"Note: New row will be created only after or \nbefore a word, never dividing a word.",
     .style = kCentredText, .at = {10, 73, 300, kFitsText}},
    {.id = kClose, .window_class = L"BUTTON", .text = L"Close", .style = kDefaultButton, .at = {120, 15, 80, 26},
     .binding = DialogButton::auto_line_break_close, .below = true},
};
constexpr int kBottomMargin = 10;

}  // namespace

AutoLineBreakView::AutoLineBreakView()
    : DialogView(DialogKind::auto_line_break, {L"Auto line break in Copy/Paste", {320, 160}, kClose, kControls}) {}

void AutoLineBreakView::build(const DialogWidgets& widgets) {
  DialogView::build(widgets);
  frame().set_client_height(bottom() + kBottomMargin);
}

}  // namespace mirvane::win32
