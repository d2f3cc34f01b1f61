#include "platform/win32/dialog_windows.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <string>

#include "base/logging.h"
#include "platform/win32/win32_image.h"
#include "platform/win32/win32_text.h"

namespace mirvane::win32 {

namespace {

// Control ids, one block per dialog.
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
  kFontSize = 1130,
  kFontSizeArrows,
  kResolution = 1133,
  kBackground = 1135,
  kAlignment = 1137,
  kMoreOptionsClose,
  kResetAndSave,
  kAppsList = 1201,
  kNewItem,
  kDeleteItem,
  kAppsListClose,
  kInsertEntry = 1302,
  kInsertOk,
  kInsertCancel,
  kAutoLineBreak = 1401,
  kLineLength = 1403,
  kLineLengthArrows,
  kAutoLineBreakClose = 1407,
  kLogo = 1501,
  kHomeLink = 1503,
  kSupportLink = 1505,
  kTutorialLink = 1507,
};

// Each check box by the name of the setting's field it shows.
struct CheckControl {
  int id;
  const char* check;
};
constexpr CheckControl kChecks[] = {
    {kTashkeelCopyPaste, "tashkeel_in_copy_paste"},
    {kTashkeelTyping, "tashkeel_in_continuous_writing"},
    {kAlwaysOnTopValue, "always_on_top_value"},
    {kFixNumbersValue, "interact_with_numbers_continues_writing_value"},
    {kFixSpecialValue, "interact_with_special_characters_continues_writing_value"},
    {kFixNonRtlValue, "interact_with_non_right_to_left_language_continues_writing_value"},
    {kAutoLineBreakValue, "auto_line_break_value"},
    {kStartRunning, "start_in_running_mode"},
    {kStartMinimized, "start_minimized"},
    {kZezaViRidEnabled, "textpic_enabled"},
    {kAutoLineBreak, "auto_line_break"},
};

struct RadioControl {
  int id;
  DialogRadio radio;
};
constexpr RadioControl kRadios[] = {{kArabic, DialogRadio::optimize_for_arabic},
                                    {kKurdish, DialogRadio::optimize_for_kurdish},
                                    {kAllApps, DialogRadio::all_apps},
                                    {kSpecificApps, DialogRadio::specific_apps}};

struct ButtonControl {
  int id;
  DialogButton button;
};
constexpr ButtonControl kButtons[] = {
    {kMoreOptionsClose, DialogButton::more_options_close}, {kResetAndSave, DialogButton::reset_and_save},
    {kAppsListButton, DialogButton::apps_list},            {kNewItem, DialogButton::new_item},
    {kDeleteItem, DialogButton::delete_item},              {kAppsListClose, DialogButton::apps_list_close},
    {kInsertOk, DialogButton::insert_ok},                  {kInsertCancel, DialogButton::insert_cancel},
    {kAutoLineBreakClose, DialogButton::auto_line_break_close},
};

struct FieldControl {
  int id;
  DialogField field;
};
constexpr FieldControl kFields[] = {{kSpecialCharacters, DialogField::special_characters},
                                    {kFontSize, DialogField::font_size},
                                    {kInsertEntry, DialogField::insert_entry},
                                    {kLineLength, DialogField::line_length}};

struct ChoiceControl {
  int id;
  DialogChoice choice;
};
constexpr ChoiceControl kChoices[] = {{kResolution, DialogChoice::resolution},
                                      {kBackground, DialogChoice::background},
                                      {kAlignment, DialogChoice::alignment}};

constexpr const wchar_t* kTabNames[] = {L"Language", L"Behavior", L"Startup", L"ZezaViRid"};

const wchar_t* title_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return L"More options";
    case DialogKind::apps_list: return L"Apps List";
    case DialogKind::insert: return L"Insert dialog";
    case DialogKind::auto_line_break: return L"Auto line break in Copy/Paste";
    case DialogKind::about: return L"About";
  }
  return L"Mirvane";
}

SIZE client_size(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return {400, 380};
    case DialogKind::apps_list: return {260, 200};
    case DialogKind::insert: return {260, 100};
    case DialogKind::auto_line_break: return {320, 160};
    case DialogKind::about: return {400, 360};
  }
  return {300, 200};
}

std::wstring u32_to_wide(const std::u32string& text) {
  std::wstring out;
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::wstring text_of(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void set_text(HWND control, const std::wstring& text) {
  if (control && text_of(control) != text) SetWindowTextW(control, text.c_str());
}

// Every open dialog window, for the event loop's keyboard navigation.
std::vector<HWND>& open_windows() {
  static std::vector<HWND> windows;
  return windows;
}

constexpr DWORD kTab = WS_TABSTOP | WS_GROUP;

// The button Enter runs.
int default_button(DialogKind kind) {
  switch (kind) {
    case DialogKind::more_options: return kMoreOptionsClose;
    case DialogKind::apps_list: return kAppsListClose;
    case DialogKind::insert: return kInsertOk;
    case DialogKind::auto_line_break: return kAutoLineBreakClose;
    case DialogKind::about: return 0;
  }
  return 0;
}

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

struct Win32DialogWindows::Open {
  Win32DialogWindows* self = nullptr;
  DialogKind kind{};
  std::unique_ptr<DialogFrame> frame;
  HBITMAP logo = nullptr, logo_drawn = nullptr;  // as decoded, and at the size last drawn
  std::vector<std::string> links;  // the About links, by control from kHomeLink in steps of 2
  ~Open() {
    frame.reset();
    for (HBITMAP b : {logo, logo_drawn})
      if (b) DeleteObject(b);
  }
  HWND item(int id) const { return GetDlgItem(frame->window(), id); }
};

Win32DialogWindows::Win32DialogWindows(const Win32MainWindow* main_window) : main_window_(main_window) {}

Win32DialogWindows::~Win32DialogWindows() {
  order_.clear();
  open_.clear();
  open_windows().clear();
}

HWND Win32DialogWindows::window(DialogKind kind) const {
  const auto it = open_.find(kind);
  return it == open_.end() ? nullptr : it->second->frame->window();
}

HWND Win32DialogWindows::owner_of(DialogKind kind) const {
  switch (kind) {
    case DialogKind::apps_list:
      if (HWND more = window(DialogKind::more_options)) return more;
      break;
    case DialogKind::insert:
      if (HWND list = window(DialogKind::apps_list)) return list;
      break;
    default: break;
  }
  return main_window_ ? main_window_->window() : nullptr;
}

void Win32DialogWindows::open_dialog(DialogKind kind, const DialogWidgets& widgets) {
  if (open_.count(kind)) return;
  auto dialog = std::make_unique<Open>();
  dialog->self = this;
  dialog->kind = kind;
  const HWND owner = owner_of(kind);
  dialog->frame = std::make_unique<DialogFrame>(owner, title_of(kind), client_size(kind), dialog_proc, dialog.get());
  Open& d = *dialog;
  open_[kind] = std::move(dialog);
  order_.push_back(kind);
  open_windows().push_back(d.frame->window());
  updating_ = true;
  try {
    build(d, widgets);
    show(d, widgets);
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
  if (const int id = default_button(kind)) SendMessageW(d.frame->window(), DM_SETDEFID, static_cast<WPARAM>(id), 0);
  update_grab();
  d.frame->show_centred(owner);
  // The focus starts on the page's first control, not on the notebook's strip before it.
  if (HWND tabs = d.item(kTabs))
    if (HWND first = GetNextDlgTabItem(d.frame->window(), tabs, FALSE))
      SendMessageW(d.frame->window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void Win32DialogWindows::refresh_dialog(DialogKind kind, const DialogWidgets& widgets) {
  const auto it = open_.find(kind);
  if (it == open_.end()) return;
  updating_ = true;
  show(*it->second, widgets);
  updating_ = false;
}

void Win32DialogWindows::close_dialog(DialogKind kind) {
  const auto it = open_.find(kind);
  if (it == open_.end()) return;
  std::unique_ptr<Open> dialog = std::move(it->second);
  open_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), kind), order_.end());
  auto& windows = open_windows();
  windows.erase(std::remove(windows.begin(), windows.end(), dialog->frame->window()), windows.end());
  // The window beneath is enabled before this one goes, so that it takes the activation.
  update_grab();
  SetWindowLongPtrW(dialog->frame->window(), GWLP_USERDATA, 0);
  dialog.reset();
  if (!order_.empty()) {
    const HWND holder = window(order_.back());
    SetActiveWindow(holder);
  }
}

void Win32DialogWindows::update_grab() {
  const HWND holder = order_.empty() ? nullptr : window(order_.back());
  for (const auto& [kind, dialog] : open_) EnableWindow(dialog->frame->window(), dialog->frame->window() == holder);
  if (HWND main = main_window_ ? main_window_->window() : nullptr) EnableWindow(main, holder == nullptr);
}

// --- Building -------------------------------------------------------------------------------

void Win32DialogWindows::build(Open& d, const DialogWidgets& w) {
  DialogFrame& f = *d.frame;
  const DWORD radio_first = BS_AUTORADIOBUTTON | kTab, radio_next = BS_AUTORADIOBUTTON;
  const DWORD check = BS_AUTOCHECKBOX | kTab, push = BS_PUSHBUTTON | kTab;
  const DWORD label = SS_LEFT | SS_NOPREFIX | WS_GROUP, frame = BS_GROUPBOX | WS_GROUP;
  const DWORD edit = ES_AUTOHSCROLL | kTab;
  switch (d.kind) {
    case DialogKind::more_options: {
      // The tab's page area, then frames of 10 left and right, 5 above and below; inside them
      // 5 pixels of margin beyond the frame's line and caption.
      constexpr int kPageLeft = 9, kPageTop = 33, kPageWidth = 382;
      constexpr int kFrameX = kPageLeft + 10, kFrameWidth = kPageWidth - 20;
      constexpr int kInnerX = kFrameX + 8, kInnerWidth = kFrameWidth - 16;
      constexpr int kRow = 20, kField = 23;
      int y = 0;
      int page = 0;
      // The notebook first, so that Tab goes from its strip to the shown page's controls, then
      // to the buttons. Being first it is also above them: its body is cut out of it (see
      // clip_tab_body), so the pages show the dialog's own colour, as their controls do.
      const HWND tabs = f.add(kTabs, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | kTab, {5, 5, 390, 335});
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
      const std::wstring tashkeel_note = L"* Tashkeel support in continuous typing could make typing slower";
      const std::wstring picture_note =
          L"* Only activates for text with Hebrew nikud or Arabic tashkil. Plain Hebrew/Arabic uses standard RTL fix.";
      const int tashkeel_note_height = f.text_height(tashkeel_note, kInnerWidth);
      const int picture_note_height = f.text_height(picture_note, kInnerWidth);
      auto add_frame = [&](const wchar_t* caption, int top, int height) {
        f.add(0, L"BUTTON", caption, frame, {kFrameX, top, kFrameWidth, height}, page);
        y = top + 18;
      };
      auto add_row = [&](int id, const wchar_t* text, DWORD style) {
        f.add(id, L"BUTTON", text, style, {kInnerX, y, kInnerWidth, kRow}, page);
        y += kRow;
      };
      auto add_label = [&](const std::wstring& text, int height) {
        f.add(0, L"STATIC", text, label, {kInnerX, y, kInnerWidth, height}, page);
        y += height;
      };
      constexpr int kTop = kPageTop + 5, kCaption = 18, kBottom = 8, kGap = 10;

      // Language.
      page = 0;
      const int language_height = kCaption + 4 * kRow + tashkeel_note_height + kBottom;
      add_frame(L"Arabic/Kurdish language", kTop, language_height);
      add_row(kArabic, L"Optimize for Arabic", radio_first);
      add_row(kKurdish, L"Optimize for Kurdish", radio_next);
      add_row(kTashkeelCopyPaste, L"Tashkeel support in Copy/Paste", check);
      add_row(kTashkeelTyping, L"Tashkeel support in continuous typing", check);
      add_label(tashkeel_note, tashkeel_note_height);
      add_frame(L"Special Characters", kTop + language_height + kGap, kCaption + kRow + kField + kBottom);
      add_label(L"Special characters to fix in continuous typing:", kRow);
      f.add(kSpecialCharacters, L"EDIT", u32_to_wide(w.special_characters_entry), edit,
            {kInnerX, y, kInnerWidth, kField}, page, WS_EX_CLIENTEDGE);

      // Behavior.
      page = 1;
      const int typing_height = kCaption + 2 * kRow + 4 + 25 + kBottom;
      add_frame(L"Continuous typing", kTop, typing_height);
      add_row(kAllApps, L"Fix RTL language in all apps", radio_first);
      add_row(kSpecificApps, L"Fix RTL language only in apps that are listed:", radio_next);
      f.add(kAppsListButton, L"BUTTON", L"Apps List", push, {kInnerX, y + 4, 90, 25}, page);
      add_frame(L"Default Configuration", kTop + typing_height + kGap, kCaption + 5 * kRow + kBottom);
      add_row(kAlwaysOnTopValue, L"Always on top", check);
      add_row(kFixNumbersValue, L"Fix numbers", check);
      add_row(kFixSpecialValue, L"Fix special characters", check);
      add_row(kFixNonRtlValue, L"Fix non right-to-left language", check);
      add_row(kAutoLineBreakValue, L"Auto line break", check);

      // Startup.
      page = 2;
      add_frame(L"Startup", kTop, kCaption + 2 * kRow + kBottom);
      add_row(kStartRunning, L"Start the app in running mode", check);
      add_row(kStartMinimized, L"Start the app minimized", check);

      // ZezaViRid: a grid of labels and the widgets they name.
      page = 3;
      constexpr int kLabelWidth = 100, kGridRow = 27;
      add_frame(L"ZezaViRid", kTop, kCaption + kRow + picture_note_height + 5 * kGridRow + kBottom);
      add_row(kZezaViRidEnabled, L"Enable ZezaViRid (convert to image)", check);
      add_label(picture_note, picture_note_height);
      const int field_x = kInnerX + kLabelWidth, field_width = kInnerWidth - kLabelWidth;
      auto grid_label = [&](const wchar_t* text) {
        f.add(0, L"STATIC", text, label | SS_CENTERIMAGE, {kInnerX, y, kLabelWidth, kField}, page);
      };
      auto combo = [&](int id, DWORD style) {
        f.add(id, WC_COMBOBOXW, L"", style | WS_VSCROLL | kTab, {field_x, y, field_width, 200}, page);
        y += kGridRow;
      };
      grid_label(L"Font:");
      combo(kFont, CBS_DROPDOWN | CBS_AUTOHSCROLL);
      grid_label(L"Font size (pt):");
      const HWND size = f.add(kFontSize, L"EDIT", std::wstring(to_wide(w.font_size_spinbox)), edit,
                              {field_x, y, field_width, kField}, page, WS_EX_CLIENTEDGE);
      const HWND arrows =
          f.add(kFontSizeArrows, UPDOWN_CLASSW, L"",
                UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, {field_x, y, 0, kField}, page);
      SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(size), 0);
      SendMessageW(arrows, UDM_SETRANGE32, 6, 144);
      y += kGridRow;
      grid_label(L"Resolution:");
      combo(kResolution, CBS_DROPDOWNLIST);
      grid_label(L"Background:");
      combo(kBackground, CBS_DROPDOWNLIST);
      grid_label(L"Text alignment:");
      combo(kAlignment, CBS_DROPDOWNLIST);
      // The font box shows any stored name, also one that is not installed, and takes no typing.
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (GetComboBoxInfo(d.item(kFont), &info) && info.hwndItem) SendMessageW(info.hwndItem, EM_SETREADONLY, TRUE, 0);
      for (const std::string& font : w.fonts)
        SendMessageW(d.item(kFont), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(font).c_str()));
      auto fill = [&](int id, std::initializer_list<const wchar_t*> items) {
        for (const wchar_t* item : items) SendMessageW(d.item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      };
      fill(kResolution, {L"Screen (96 DPI)", L"Print (300 DPI)"});
      fill(kBackground, {L"Transparent", L"White"});
      fill(kAlignment, {L"Left", L"Center", L"Right"});

      // Then the buttons row.
      f.add(kMoreOptionsClose, L"BUTTON", L"Close", BS_DEFPUSHBUTTON | kTab, {10, 347, 80, 26});
      f.add(kResetAndSave, L"BUTTON", L"Reset and save", push, {100, 347, 110, 26});
      f.show_page(0);
      break;
    }
    case DialogKind::apps_list:
      f.add(kAppsList, L"LISTBOX", L"",
            LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | WS_VSCROLL | kTab, {10, 10, 160, 180}, -1,
            WS_EX_CLIENTEDGE);
      f.add(kNewItem, L"BUTTON", L"New", push, {180, 10, 70, 26});
      f.add(kDeleteItem, L"BUTTON", L"Delete", push, {180, 46, 70, 26});
      f.add(kAppsListClose, L"BUTTON", L"Close", BS_DEFPUSHBUTTON | kTab, {180, 82, 70, 26});
      break;
    case DialogKind::insert:
      f.add(0, L"STATIC", L"Enter a new item", label, {10, 5, 240, 18});
      f.add(kInsertEntry, L"EDIT", to_wide(w.insert_entry), edit, {10, 28, 240, 23}, -1, WS_EX_CLIENTEDGE);
      f.add(kInsertOk, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | kTab, {45, 62, 80, 26});
      f.add(kInsertCancel, L"BUTTON", L"Cancel", push, {135, 62, 80, 26});
      break;
    case DialogKind::auto_line_break: {
      f.add(kAutoLineBreak, L"BUTTON", L"Auto line break in Copy/Paste", check, {50, 10, 220, 20});
      f.add(0, L"STATIC", L"New line after:", SS_RIGHT | SS_CENTERIMAGE | WS_GROUP, {10, 40, 130, 23});
      const HWND length = f.add(kLineLength, L"EDIT", to_wide(w.auto_line_break_spinbox), edit, {145, 40, 55, 23}, -1,
                                WS_EX_CLIENTEDGE);
      const HWND arrows = f.add(kLineLengthArrows, UPDOWN_CLASSW, L"",
                                UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, {145, 40, 0, 23});
      SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(length), 0);
      SendMessageW(arrows, UDM_SETRANGE32, 1, 999);
      f.add(0, L"STATIC", L"characters.", SS_LEFT | SS_CENTERIMAGE | WS_GROUP, {205, 40, 105, 23});
      const std::wstring note = L"Note: New row will be created only after or \nbefore a word, never dividing a word.";
      const int note_height = f.text_height(note, 300);
      f.add(0, L"STATIC", note, SS_CENTER | SS_NOPREFIX | WS_GROUP, {10, 73, 300, note_height});
      f.add(kAutoLineBreakClose, L"BUTTON", L"Close", BS_DEFPUSHBUTTON | kTab, {120, 83 + note_height + 5, 80, 26});
      f.set_client_height(83 + note_height + 5 + 26 + 10);
      break;
    }
    case DialogKind::about: {
      d.logo = load_premultiplied_bitmap(w.about_logo);
      f.add(kLogo, L"STATIC", L"", SS_OWNERDRAW, {136, 10, 128, 128});
      auto centred = [&](const std::wstring& text, int& y) {
        const int height = f.text_height(text, 380);
        f.add(0, L"STATIC", text, SS_CENTER | SS_NOPREFIX | WS_GROUP, {10, y, 380, height});
        y += height;
      };
      auto link = [&](int id, const std::string& address, int& y) {
        d.links.push_back(address);
        f.add(id, L"BUTTON", to_wide(address), BS_OWNERDRAW | kTab, {10, y, 380, 22});
        y += 22;
      };
      int y = 142;
      const auto address = [&](std::size_t i) { return i < w.about_links.size() ? w.about_links[i] : std::string(); };
      centred(to_wide(w.about_version_label), y);
      link(kHomeLink, address(0), y);
      centred(L"\nContact our support team at:", y);
      link(kSupportLink, address(1), y);
      centred(L"To learn how to use the app please visit our official tutorial:", y);
      link(kTutorialLink, address(2), y);
      f.set_client_height(y + 15);
      break;
    }
  }
}

// --- Showing the widgets ----------------------------------------------------------------------

void Win32DialogWindows::show(Open& d, const DialogWidgets& w) {
  for (const CheckControl& c : kChecks)
    if (HWND box = d.item(c.id))
      if (const auto shown = w.checks.find(c.check); shown != w.checks.end())
        Button_SetCheck(box, shown->second ? BST_CHECKED : BST_UNCHECKED);
  for (const RadioControl& r : kRadios)
    if (HWND button = d.item(r.id))
      Button_SetCheck(button, w.radios[static_cast<std::size_t>(r.radio)] ? BST_CHECKED : BST_UNCHECKED);
  switch (d.kind) {
    case DialogKind::more_options: {
      EnableWindow(d.item(kAppsListButton), w.apps_list_button_enabled);
      set_text(d.item(kSpecialCharacters), u32_to_wide(w.special_characters_entry));
      set_text(d.item(kFontSize), to_wide(w.font_size_spinbox));
      const HWND font = d.item(kFont);
      const std::wstring name = to_wide(w.font_combobox);
      const LRESULT index = SendMessageW(font, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(name.c_str()));
      if (SendMessageW(font, CB_GETCURSEL, 0, 0) != index) SendMessageW(font, CB_SETCURSEL, index, 0);
      set_text(font, name);
      SendMessageW(d.item(kResolution), CB_SETCURSEL, w.resolution_combobox == 0 ? 0 : 1, 0);
      SendMessageW(d.item(kBackground), CB_SETCURSEL, w.background_combobox == 0 ? 0 : 1, 0);
      // A stored alignment outside 0 to 2 selects nothing.
      SendMessageW(d.item(kAlignment), CB_SETCURSEL, static_cast<WPARAM>(w.alignment_combobox), 0);
      break;
    }
    case DialogKind::apps_list: {
      const HWND list = d.item(kAppsList);
      const auto rows = static_cast<std::size_t>(SendMessageW(list, LB_GETCOUNT, 0, 0));
      bool same = rows == w.apps_list_rows.size();
      for (std::size_t i = 0; same && i < rows; ++i) {
        std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        row.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
        same = row == to_wide(w.apps_list_rows[i]);
      }
      if (!same) {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const std::string& row : w.apps_list_rows)
          SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(row).c_str()));
        SendMessageW(list, LB_SETTOPINDEX, w.apps_list_rows.empty() ? 0 : w.apps_list_rows.size() - 1, 0);
      }
      SendMessageW(list, LB_SETCURSEL, w.apps_list_selection ? static_cast<WPARAM>(*w.apps_list_selection) : -1, 0);
      break;
    }
    case DialogKind::insert: set_text(d.item(kInsertEntry), to_wide(w.insert_entry)); break;
    case DialogKind::auto_line_break: set_text(d.item(kLineLength), to_wide(w.auto_line_break_spinbox)); break;
    case DialogKind::about: break;
  }
}

// --- The user's actions -----------------------------------------------------------------------

void Win32DialogWindows::command(Open& d, int id, int code, HWND control) {
  DialogActions& a = *actions_;
  if (code == BN_CLICKED) {
    for (const CheckControl& c : kChecks)
      if (c.id == id) return a.set_check(c.check, Button_GetCheck(control) == BST_CHECKED);
    for (const RadioControl& r : kRadios)
      if (r.id == id) return a.choose_radio(r.radio);
    for (const ButtonControl& b : kButtons) {
      if (b.id != id) continue;
      // A selection made without a notification (LB_SETCURSEL) counts as well.
      if (b.button == DialogButton::delete_item) {
        const LRESULT row = SendMessageW(d.item(kAppsList), LB_GETCURSEL, 0, 0);
        a.select_row(row == LB_ERR ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row)));
      }
      return a.press(b.button);
    }
    for (int link = kHomeLink, i = 0; link <= kTutorialLink; link += 2, ++i)
      if (link == id && static_cast<std::size_t>(i) < d.links.size()) return a.open_link(d.links[i]);
    return;
  }
  if (code == EN_CHANGE) {
    for (const FieldControl& f : kFields)
      if (f.id == id) return a.edit(f.field, to_utf8(text_of(control)));
    return;
  }
  if (code == CBN_SELCHANGE) {
    const LRESULT index = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    if (id == kFont) {
      std::wstring name(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
      name.resize(static_cast<std::size_t>(
          SendMessageW(control, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data()))));
      return a.edit(DialogField::font, to_utf8(name));
    }
    for (const ChoiceControl& c : kChoices)
      if (c.id == id) return a.choose(c.choice, static_cast<int>(index));
    return;
  }
  if (code == LBN_SELCHANGE && id == kAppsList) {
    const LRESULT row = SendMessageW(control, LB_GETCURSEL, 0, 0);
    a.select_row(row == LB_ERR ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row)));
  }
}

bool Win32DialogWindows::handle(Open& d, UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result) {
  switch (message) {
    case WM_CLOSE: actions_->close_box(d.kind); return true;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDCANCEL) {
        actions_->close_box(d.kind);
        return true;
      }
      if (id == IDOK) {
        // Enter, as the dialog manager reports it when it finds no default button: the
        // dialog's default button, or in the About dialog the focused link.
        int target = default_button(d.kind);
        if (d.kind == DialogKind::about) target = GetDlgCtrlID(GetFocus());
        if (target && !updating_) command(d, target, BN_CLICKED, d.item(target));
        return true;
      }
      if (updating_) return true;
      command(d, id, HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return true;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom == kTabs && header->code == TCN_SELCHANGE)
        d.frame->show_page(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
      return true;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID == kLogo) {
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        const RECT& r = item->rcItem;
        const int width = r.right - r.left, height = r.bottom - r.top;
        BITMAP bm{};
        if (d.logo_drawn && GetObjectW(d.logo_drawn, sizeof bm, &bm) && (bm.bmWidth != width || bm.bmHeight != height)) {
          DeleteObject(d.logo_drawn);
          d.logo_drawn = nullptr;
        }
        if (!d.logo_drawn) d.logo_drawn = resample_premultiplied(d.logo, width, height);
        if (d.logo_drawn) {
          HDC source = CreateCompatibleDC(item->hDC);
          HGDIOBJ old = SelectObject(source, d.logo_drawn);
          const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
          GdiAlphaBlend(item->hDC, r.left, r.top, width, height, source, 0, 0, width, height, blend);
          SelectObject(source, old);
          DeleteDC(source);
        }
      } else {
        // A link: its address in blue, with the focus rectangle when the keyboard is on it.
        RECT r = item->rcItem;
        FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        const std::wstring text = text_of(item->hwndItem);
        SetBkMode(item->hDC, TRANSPARENT);
        SetTextColor(item->hDC, RGB(0, 0, 238));
        DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (item->itemState & ODS_FOCUS) {
          RECT focus = r;
          DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &focus,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
          const int width = focus.right - focus.left, height = focus.bottom - focus.top;
          focus.left = r.left + (r.right - r.left - width) / 2 - 2;
          focus.right = focus.left + width + 4;
          focus.top = r.top + (r.bottom - r.top - height) / 2;
          focus.bottom = focus.top + height;
          DrawFocusRect(item->hDC, &focus);
        }
      }
      result = TRUE;
      return true;
    }
    case WM_SETCURSOR: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wparam));
      if (d.kind == DialogKind::about && id >= kHomeLink && id <= kTutorialLink) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
        SetWindowLongPtrW(d.frame->window(), DWLP_MSGRESULT, TRUE);
        result = TRUE;
        return true;
      }
      return false;
    }
    case WM_DPICHANGED:
      d.frame->change_dpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      if (HWND tabs = d.item(kTabs)) clip_tab_body(tabs);
      return true;
  }
  return false;
}

INT_PTR CALLBACK Win32DialogWindows::dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(lparam));
    return FALSE;  // the focus is set once the controls exist
  }
  auto* dialog = reinterpret_cast<Open*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!dialog || !dialog->self->actions_) {
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) return TRUE;
    return FALSE;
  }
  INT_PTR result = FALSE;
  try {
    // The handler may close this dialog: nothing of it is touched afterwards.
    if (dialog->self->handle(*dialog, message, wparam, lparam, result)) return result ? result : TRUE;
  } catch (const std::exception& e) {
    log_warning(std::string("Could not carry out a dialog action: ") + e.what());
    return TRUE;
  }
  return FALSE;
}

bool dialog_message(MSG& msg) {
  for (HWND dialog : open_windows()) {
    if (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) continue;
    // Ctrl+Tab and Ctrl+Shift+Tab step through the notebook's tabs.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)) {
      if (HWND tabs = GetDlgItem(dialog, kTabs)) {
        const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        const int step = (GetKeyState(VK_SHIFT) & 0x8000) ? count - 1 : 1;
        const int next = (static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)) + step) % count;
        SendMessageW(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(next), 0);
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
        NMHDR changed{tabs, static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&changed));
        return true;
      }
    }
    return IsDialogMessageW(dialog, &msg) != FALSE;
  }
  return false;
}

}  // namespace mirvane::win32
