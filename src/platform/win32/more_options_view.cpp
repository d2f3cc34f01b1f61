#include "platform/win32/more_options_view.h"

#include <span>

#include "platform/win32/win32_text.h"

namespace mirvane::win32 {
namespace {

enum : int {
  kTabs = 1101,
  kArabic = 1103,
  kKurdish,
  kTashkeelCopyPaste,
  kTashkeelTyping,
  kSpecialCharacters = 1110,
  kAllApps = 1112,
  kSpecificApps,
  kAppsListButton,
  kAlwaysOnTopValue = 1116,
  kFixNumbersValue,
  kFixSpecialValue,
  kFixNonRtlValue,
  kAutoLineBreakValue,
  kStartRunning = 1122,
  kStartMinimized,
  kZezaViRidEnabled = 1125,
  kFont = 1128,
  kFontSize = 1130,  // its arrows 1131
  kResolution = 1133,
  kBackground = 1135,
  kAlignment = 1137,
  kClose,
  kResetAndSave,
};

// A row of a group, placed one below the other: a full-width radio button, check box, wrapped
// note, label, entry or push button, or a grid row of a label and the combo box or spin field
// it names.
enum class RowKind { first_radio, radio, check, note, label, entry, button, combo, choice, spin };
struct Row {
  RowKind kind;
  int id = 0;
  const wchar_t* text = nullptr;
  Binding binding{};
  int low = 0, high = 0;  // a spin field's range
};
// A framed group of rows on a page; a page's groups follow one another down.
struct Group {
  int page;
  const wchar_t* caption;
  std::span<const Row> rows;
};

constexpr Row kLanguageRows[] = {
    {RowKind::first_radio, kArabic, L"Optimize for Arabic", DialogRadio::optimize_for_arabic},
    {RowKind::radio, kKurdish, L"Optimize for Kurdish", DialogRadio::optimize_for_kurdish},
    {RowKind::check, kTashkeelCopyPaste, L"Tashkeel support in Copy/Paste", Check{"tashkeel_in_copy_paste"}},
    {RowKind::check, kTashkeelTyping, L"Tashkeel support in continuous typing",
     Check{"tashkeel_in_continuous_writing"}},
    {RowKind::note, 0, L"* Tashkeel support in continuous typing could make typing slower"},
};
constexpr Row kSpecialRows[] = {
    {RowKind::label, 0, L"Special characters to fix in continuous typing:"},
    {RowKind::entry, kSpecialCharacters, nullptr, DialogField::special_characters},
};
constexpr Row kTypingRows[] = {
    {RowKind::first_radio, kAllApps, L"Fix RTL language in all apps", DialogRadio::all_apps},
    {RowKind::radio, kSpecificApps, L"Fix RTL language only in apps that are listed:", DialogRadio::specific_apps},
    {RowKind::button, kAppsListButton, L"Apps List", DialogButton::apps_list},
};
constexpr Row kDefaultRows[] = {
    {RowKind::check, kAlwaysOnTopValue, L"Always on top", Check{"always_on_top_value"}},
    {RowKind::check, kFixNumbersValue, L"Fix numbers", Check{"interact_with_numbers_continues_writing_value"}},
    {RowKind::check, kFixSpecialValue, L"Fix special characters",
     Check{"interact_with_special_characters_continues_writing_value"}},
    {RowKind::check, kFixNonRtlValue, L"Fix non right-to-left language",
     Check{"interact_with_non_right_to_left_language_continues_writing_value"}},
    {RowKind::check, kAutoLineBreakValue, L"Auto line break", Check{"auto_line_break_value"}},
};
constexpr Row kStartupRows[] = {
    {RowKind::check, kStartRunning, L"Start the app in running mode", Check{"start_in_running_mode"}},
    {RowKind::check, kStartMinimized, L"Start the app minimized", Check{"start_minimized"}},
};
constexpr Row kPictureRows[] = {
    {RowKind::check, kZezaViRidEnabled, L"Enable ZezaViRid (convert to image)", Check{"textpic_enabled"}},
    {RowKind::note, 0,
     L"* Only activates for text with Hebrew nikud or Arabic tashkil. Plain Hebrew/Arabic uses standard RTL fix."},
    {RowKind::combo, kFont, L"Font:", DialogField::font},
    {RowKind::spin, kFontSize, L"Font size (pt):", DialogField::font_size, 6, 144},
    {RowKind::choice, kResolution, L"Resolution:", DialogChoice::resolution},
    {RowKind::choice, kBackground, L"Background:", DialogChoice::background},
    {RowKind::choice, kAlignment, L"Text alignment:", DialogChoice::alignment},
};
constexpr Group kGroups[] = {
    {0, L"Arabic/Kurdish language", kLanguageRows}, {0, L"Special Characters", kSpecialRows},
    {1, L"Continuous typing", kTypingRows},         {1, L"Default Configuration", kDefaultRows},
    {2, L"Startup", kStartupRows},                  {3, L"ZezaViRid", kPictureRows},
};
constexpr const wchar_t* kTabNames[] = {L"Language", L"Behavior", L"Startup", L"ZezaViRid"};

// The read-only combo boxes' items.
struct ChoiceItems {
  int id;
  const wchar_t* items[3];
};
constexpr ChoiceItems kChoiceItems[] = {{kResolution, {L"Screen (96 DPI)", L"Print (300 DPI)"}},
                                        {kBackground, {L"Transparent", L"White"}},
                                        {kAlignment, {L"Left", L"Center", L"Right"}}};

constexpr Control kButtons[] = {
    {.id = kClose, .window_class = L"BUTTON", .text = L"Close", .style = kDefaultButton, .at = {10, 347, 80, 26},
     .binding = DialogButton::more_options_close},
    {.id = kResetAndSave, .window_class = L"BUTTON", .text = L"Reset and save", .style = kPushButton,
     .at = {100, 347, 110, 26}, .binding = DialogButton::reset_and_save},
};

// The notebook spans the dialog above the buttons. Its page area, then frames of 10 left and
// right, 5 above and below; inside them 8 pixels of margin beyond the frame's line, and the
// caption above the rows.
constexpr Control kNotebook = {.id = kTabs, .window_class = WC_TABCONTROLW, .text = L"",
                               .style = WS_CLIPSIBLINGS | kTabStop, .at = {5, 5, 390, 335}};
constexpr int kPageLeft = 9, kPageTop = 33, kPageWidth = 382;
constexpr int kFrameX = kPageLeft + 10, kFrameWidth = kPageWidth - 20;
constexpr int kInnerX = kFrameX + 8, kInnerWidth = kFrameWidth - 16;
constexpr int kTop = kPageTop + 5, kCaption = 18, kBottom = 8, kGap = 10;
constexpr int kRow = 20, kField = 23, kButtonGap = 4, kButtonHeight = 25, kGridRow = 27, kLabelWidth = 100;
constexpr int kGridX = kInnerX + kLabelWidth, kGridWidth = kInnerWidth - kLabelWidth;

// A tab control above its pages' controls would paint its body over them. Its window region
// keeps the strip and the border and leaves out the body, which is then the dialog's own
// background; so the page, its group boxes and its labels are one colour, themed or not. Set
// again when the control's size changes (a new DPI).
void clip_tab_body(HWND tabs) {
  RECT client{};
  GetClientRect(tabs, &client);
  RECT body = client;
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
  HRGN region = CreateRectRgnIndirect(&client);
  HRGN hole = CreateRectRgnIndirect(&body);
  CombineRgn(region, region, hole, RGN_DIFF);
  DeleteObject(hole);
  // The system owns the region from here on.
  if (!SetWindowRgn(tabs, region, TRUE)) DeleteObject(region);
}

void draw_without_theme(HWND control) {
  using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const auto set_theme = [] {
    HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
    return uxtheme ? reinterpret_cast<SetTheme>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme")))
                   : nullptr;
  }();
  if (set_theme) set_theme(control, L"", L"");
}

}  // namespace

MoreOptionsView::MoreOptionsView() : DialogView(DialogKind::more_options, {L"More options", {400, 380}, kClose, kButtons}) {}

void MoreOptionsView::build(const DialogWidgets& widgets) {
  // The notebook first, so that Tab goes from its strip to the shown page's controls, then
  // to the buttons. Being first it is also above them: its body is cut out of it (see
  // clip_tab_body), so the pages show the dialog's own colour, as their controls do.
  const HWND tabs = add(kNotebook, widgets);
  // Unthemed, its strip and border are in the dialog's colour too (a theme fills the
  // border's inside white).
  draw_without_theme(tabs);
  for (int i = 0; i < 4; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(kTabNames[i]);
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  clip_tab_body(tabs);

  // Notes are wrapped by the label to their width, as text_height measures them.
  const auto height_of = [&](const Row& row) {
    switch (row.kind) {
      case RowKind::note: return frame().text_height(row.text, kInnerWidth);
      case RowKind::entry: return kField;
      case RowKind::button: return kButtonGap + kButtonHeight;
      case RowKind::combo:
      case RowKind::choice:
      case RowKind::spin: return kGridRow;
      default: return kRow;
    }
  };
  int top = kTop;
  for (std::size_t g = 0; g < std::size(kGroups); ++g) {
    const Group& group = kGroups[g];
    if (g > 0 && kGroups[g - 1].page != group.page) top = kTop;
    int height = kCaption + kBottom;
    for (const Row& row : group.rows) height += height_of(row);
    const int page = group.page;
    add({.window_class = L"BUTTON", .text = group.caption, .style = kGroupBox, .at = {kFrameX, top, kFrameWidth, height}, .page = page}, widgets);
    int y = top + kCaption;
    for (const Row& row : group.rows) {
      const int row_height = height_of(row);
      const auto full = [&](const wchar_t* window_class, DWORD style, int control_height, DWORD ex_style = 0) {
        add({.id = row.id, .window_class = window_class, .text = row.text, .style = style,
             .at = {kInnerX, y, kInnerWidth, control_height}, .page = page, .ex_style = ex_style,
             .binding = row.binding},
            widgets);
      };
      const auto grid_label = [&] {
        add({.text = row.text, .style = kLabel | SS_CENTERIMAGE, .at = {kInnerX, y, kLabelWidth, kField}, .page = page},
            widgets);
      };
      const auto combo = [&](DWORD style) {
        grid_label();
        add({.id = row.id, .window_class = WC_COMBOBOXW, .text = L"", .style = style | WS_VSCROLL | kTabStop,
             .at = {kGridX, y, kGridWidth, 200}, .page = page, .binding = row.binding},
            widgets);
      };
      switch (row.kind) {
        case RowKind::first_radio: full(L"BUTTON", kFirstRadio, kRow); break;
        case RowKind::radio: full(L"BUTTON", kNextRadio, kRow); break;
        case RowKind::check: full(L"BUTTON", kCheckBox, kRow); break;
        case RowKind::note: full(L"STATIC", kLabel, row_height); break;
        case RowKind::label: full(L"STATIC", kLabel, kRow); break;
        case RowKind::entry: full(L"EDIT", kEntry, kField, WS_EX_CLIENTEDGE); break;
        case RowKind::button:
          add({.id = row.id, .window_class = L"BUTTON", .text = row.text, .style = kPushButton,
               .at = {kInnerX, y + kButtonGap, 90, kButtonHeight}, .page = page, .binding = row.binding},
              widgets);
          break;
        case RowKind::combo: combo(CBS_DROPDOWN | CBS_AUTOHSCROLL); break;
        case RowKind::choice: combo(CBS_DROPDOWNLIST); break;
        case RowKind::spin:
          grid_label();
          add({.id = row.id, .window_class = L"EDIT", .style = kEntry, .at = {kGridX, y, kGridWidth, kField},
               .page = page, .ex_style = WS_EX_CLIENTEDGE, .binding = row.binding},
              widgets);
          add({.id = row.id + 1, .window_class = UPDOWN_CLASSW, .text = L"", .style = kSpinArrows,
               .at = {kGridX, y, 0, kField}, .page = page, .low = row.low, .high = row.high},
              widgets);
          break;
      }
      y += row_height;
    }
    top += height + kGap;
  }

  // The font box shows any stored name, also one that is not installed, and takes no typing.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(item(kFont), &info) && info.hwndItem) SendMessageW(info.hwndItem, EM_SETREADONLY, TRUE, 0);
  for (const std::string& font : widgets.fonts)
    SendMessageW(item(kFont), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(font).c_str()));
  for (const ChoiceItems& choice : kChoiceItems)
    for (const wchar_t* text : choice.items)
      if (text) SendMessageW(item(choice.id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));

  // Then the buttons row.
  DialogView::build(widgets);
  frame().show_page(0);
}

void MoreOptionsView::show(const DialogWidgets& w) {
  EnableWindow(item(kAppsListButton), w.apps_list_button_enabled);
  const HWND font = item(kFont);
  const std::wstring name = to_wide(w.font_combobox);
  const LRESULT index =
      SendMessageW(font, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
  if (SendMessageW(font, CB_GETCURSEL, 0, 0) != index) SendMessageW(font, CB_SETCURSEL, index, 0);
  set_text(font, name);
}

// The focus starts on the page's first control, not on the notebook's strip before it.
void MoreOptionsView::focus_first() {
  if (HWND first = GetNextDlgTabItem(window(), item(kTabs), FALSE))
    SendMessageW(window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void MoreOptionsView::notify(const NMHDR& header) {
  if (header.idFrom == kTabs && header.code == TCN_SELCHANGE)
    frame().show_page(static_cast<int>(SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0)));
}

void MoreOptionsView::dpi_changed() { clip_tab_body(item(kTabs)); }

// Ctrl+Tab and Ctrl+Shift+Tab step through the notebook's tabs.
bool MoreOptionsView::translate_key(MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || !(GetKeyState(VK_CONTROL) & 0x8000)) return false;
  const HWND tabs = item(kTabs);
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  const int step = (GetKeyState(VK_SHIFT) & 0x8000) ? count - 1 : 1;
  const int next = (static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)) + step) % count;
  SendMessageW(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(next), 0);
  SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
  NMHDR changed{tabs, static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(window(), WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&changed));
  return true;
}

}  // namespace mirvane::win32
