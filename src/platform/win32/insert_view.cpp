#include "platform/win32/insert_view.h"

namespace mirvane::win32 {
namespace {

enum : int { kEntryId = 1302, kOk, kCancel };

constexpr Control kControls[] = {
    {.text = L"Enter a new item", .style = kLabel, .at = {10, 5, 240, 18}},
    {.id = kEntryId, .window_class = L"EDIT", .style = kEntry, .at = {10, 28, 240, 23}, .ex_style = WS_EX_CLIENTEDGE,
     .binding = DialogField::insert_entry},
    {.id = kOk, .window_class = L"BUTTON", .text = L"OK", .style = kDefaultButton, .at = {45, 62, 80, 26},
     .binding = DialogButton::insert_ok},
    {.id = kCancel, .window_class = L"BUTTON", .text = L"Cancel", .style = kPushButton, .at = {135, 62, 80, 26},
     .binding = DialogButton::insert_cancel},
};

}  // namespace

InsertView::InsertView() : DialogView(DialogKind::insert, {L"Insert dialog", {260, 100}, kOk, kControls}) {}

}  // namespace mirvane::win32
