/*
 * Opens the real dialogs inside the test process, sends their controls the messages that a user's
 * action would cause, and compares the lines that RecordedActions logs. A test joins the two sides
 * first, with set_actions called before open_dialog, and passes a DialogWidgets with what the
 * dialog is to show. SendMessageW to a window of the same thread returns after its handler has
 * run, so results can be checked at once without a message loop. Controls are found by caption,
 * class or sibling order, so a change to these in the dialogs breaks the lookups.
 */
#include "platform/win32/dialog_windows.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "support/recorded_dialog_actions.h"

namespace mirvane::win32 {
namespace {

using RecordedActions = mirvane::testing::RecordedActions<Win32DialogWindows>;

// Null when no direct child has this text. The parent must not be null, as the search would then
// go through the top-level windows.
HWND child_titled(HWND dialog, const wchar_t* text) { return FindWindowExW(dialog, nullptr, nullptr, text); }

TEST(Win32DialogWindows, ControlsForwardTheUsersActionsAndTheGrabDisablesTheOwner) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  widgets.checks["start_minimized"] = true;
  widgets.font_size_spinbox = "24";
  dialogs.open_dialog(DialogKind::more_options, widgets);
  const HWND more = dialogs.window(DialogKind::more_options);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(SendMessageW(child_titled(more, L"Start the app minimized"), BM_GETCHECK, 0, 0), BST_CHECKED);
  // The view's own refresh reports nothing back.
  EXPECT_TRUE(actions.log.empty());

  SendMessageW(child_titled(more, L"Optimize for Kurdish"), BM_CLICK, 0, 0);
  SendMessageW(child_titled(more, L"Tashkeel support in Copy/Paste"), BM_CLICK, 0, 0);
  // The field beside its label.
  const HWND size = GetWindow(child_titled(more, L"Font size (pt):"), GW_HWNDNEXT);
  // Setting the text makes the edit control notify its parent as typing does, which logs "edit 2
  // 30".
  SendMessageW(size, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"30"));
  SendMessageW(child_titled(more, L"Reset and save"), BM_CLICK, 0, 0);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"radio 1", "check tashkeel_in_copy_paste on", "edit 2 30", "press 1"}));

  // A second dialog takes the grab from the first and gives it back when it closes.
  dialogs.open_dialog(DialogKind::apps_list, widgets);
  const HWND list = dialogs.window(DialogKind::apps_list);
  EXPECT_EQ(GetWindow(list, GW_OWNER), more);
  EXPECT_FALSE(IsWindowEnabled(more));
  EXPECT_TRUE(IsWindowEnabled(list));
  actions.log.clear();
  // Nothing is selected in the list, so the log has "row none" ahead of the press.
  SendMessageW(child_titled(list, L"Delete"), BM_CLICK, 0, 0);
  SendMessageW(list, WM_COMMAND, IDCANCEL, 0);  // Escape
  EXPECT_EQ(actions.log, (std::vector<std::string>{"row none", "press 4", "close apps_list"}));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_TRUE(IsWindowEnabled(more));
  dialogs.close_dialog(DialogKind::more_options);
  EXPECT_FALSE(IsWindow(more));
}

// Lists and combo boxes: what they select as the widgets say, and what the user picks.
TEST(Win32DialogWindows, ListAndComboBoxChoicesShowTheWidgetsAndReachTheLogic) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  widgets.fonts = {"Arial", "Tahoma"};
  widgets.font_combobox = "Tahoma";
  widgets.resolution_combobox = 5;  // any number but 0 is print
  widgets.alignment_combobox = 7;   // outside the three: nothing selected
  dialogs.open_dialog(DialogKind::more_options, widgets);
  const HWND more = dialogs.window(DialogKind::more_options);
  std::vector<HWND> combos;  // font, resolution, background, alignment
  // Each search starts after the box found before it, and a null result ends the loop; the order
  // of the boxes gives the indices used below.
  for (HWND at = nullptr; (at = FindWindowExW(more, at, WC_COMBOBOXW, nullptr));) combos.push_back(at);
  ASSERT_EQ(combos.size(), 4u);
  // "Tahoma" is the second of the two fonts, so index 1.
  EXPECT_EQ(SendMessageW(combos[0], CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combos[1], CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combos[2], CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combos[3], CB_GETCURSEL, 0, 0), CB_ERR);
  // CB_SETCURSEL and LB_SETCURSEL do not notify the parent, so the WM_COMMAND that a user's choice
  // would send follows by hand, with the control's id in the low word and the code in the high
  // word.
  const auto pick = [&](HWND dialog, HWND control, UINT select, WPARAM index, int code) {
    SendMessageW(control, select, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
  };
  pick(more, combos[0], CB_SETCURSEL, 0, CBN_SELCHANGE);
  pick(more, combos[3], CB_SETCURSEL, 1, CBN_SELCHANGE);

  widgets.apps_list_rows = {"editor", "viewer"};
  dialogs.open_dialog(DialogKind::apps_list, widgets);
  const HWND list = dialogs.window(DialogKind::apps_list);
  const HWND rows = FindWindowExW(list, nullptr, L"ListBox", nullptr);
  ASSERT_EQ(SendMessageW(rows, LB_GETCOUNT, 0, 0), 2);
  pick(list, rows, LB_SETCURSEL, 1, LBN_SELCHANGE);
  // The font is reported by its text, the alignment and the row by index.
  EXPECT_EQ(actions.log, (std::vector<std::string>{"edit 1 Arial", "choose 2 1", "row 1"}));
  dialogs.close_dialog(DialogKind::apps_list);
  dialogs.close_dialog(DialogKind::more_options);
}

// What Tab visits from the notebook's strip on each page, named by text (a field by its class).
std::vector<std::wstring> tab_walk(HWND dialog, HWND tabs) {
  // Follows the Tab order until it comes back to the strip; GetNextDlgTabItem passes over hidden
  // and disabled controls, so just the shown page and the shared buttons appear. The limit of 20
  // ends a walk that never returns to the strip.
  std::vector<std::wstring> names;
  HWND at = tabs;
  for (int i = 0; i < 20; ++i) {
    at = GetNextDlgTabItem(dialog, at, FALSE);
    if (!at || at == tabs) break;
    wchar_t text[128] = {};
    GetClassNameW(at, text, 128);
    // A field's own text is its content, not a name, so the class name stays for Edit and ComboBox
    // and the caption replaces it for the others.
    if (lstrcmpiW(text, L"Edit") != 0 && lstrcmpiW(text, L"ComboBox") != 0) GetWindowTextW(at, text, 128);
    names.emplace_back(text);
  }
  return names;
}

TEST(Win32DialogWindows, MoreOptionsTabGoesFromTheStripThroughTheShownPageToTheButtons) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  // One button of each radio group is on, as the settings always have it; Tab enters a group
  // at its button that is on.
  widgets.radios[static_cast<std::size_t>(DialogRadio::optimize_for_arabic)] = true;
  widgets.radios[static_cast<std::size_t>(DialogRadio::specific_apps)] = true;
  dialogs.open_dialog(DialogKind::more_options, widgets);
  const HWND more = dialogs.window(DialogKind::more_options);
  ASSERT_NE(more, nullptr);
  const HWND tabs = FindWindowExW(more, nullptr, WC_TABCONTROLW, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(GetFocus(), child_titled(more, L"Optimize for Arabic")) << "the focus starts on the page";

  // Just the button that is on appears from a radio group: page 0 has "Optimize for Arabic" and no
  // "Optimize for Kurdish".
  const std::vector<std::vector<std::wstring>> pages = {
      {L"Optimize for Arabic", L"Tashkeel support in Copy/Paste", L"Tashkeel support in continuous typing", L"Edit",
       L"Close", L"Reset and save"},
      {L"Fix RTL language only in apps that are listed:", L"Apps List", L"Always on top", L"Fix numbers", L"Fix special characters",
       L"Fix non right-to-left language", L"Auto line break", L"Close", L"Reset and save"},
      {L"Start the app in running mode", L"Start the app minimized", L"Close", L"Reset and save"},
      {L"Enable ZezaViRid (convert to image)", L"ComboBox", L"Edit", L"ComboBox", L"ComboBox", L"ComboBox", L"Close",
       L"Reset and save"},
  };
  for (int page = 0; page < 4; ++page) {
    SendMessageW(tabs, TCM_SETCURSEL, page, 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so without this notification the strip would move
    // while the dialog kept its old page.
    NMHDR changed{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(more, WM_NOTIFY, changed.idFrom, reinterpret_cast<LPARAM>(&changed));
    EXPECT_EQ(tab_walk(more, tabs), pages[page]) << "page " << page;
  }

  // The real key, as the event loop hands it on: from the strip to the page's first check box.
  SetFocus(tabs);
  MSG tab{tabs, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_TRUE(dialog_message(tab));
  EXPECT_EQ(GetFocus(), child_titled(more, L"Enable ZezaViRid (convert to image)"));
  dialogs.close_dialog(DialogKind::more_options);
}

TEST(Win32DialogWindows, AboutLinksShowTheirAddressesAndOpenThem) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  DialogWidgets widgets;
  widgets.about_links = {"https://example.org/", "https://example.org/support", "https://example.org/tutorial/"};
  dialogs.open_dialog(DialogKind::about, widgets);
  const HWND about = dialogs.window(DialogKind::about);
  for (const wchar_t* label : {L"https://example.org/", L"https://example.org/support", L"https://example.org/tutorial/"})
    ASSERT_NE(child_titled(about, label), nullptr);
  // The button's caption is the address itself, and the same address is what the click reports.
  SendMessageW(child_titled(about, L"https://example.org/support"), BM_CLICK, 0, 0);
  SendMessageW(about, WM_CLOSE, 0, 0);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"link https://example.org/support", "close about"}));
}

TEST(Win32DialogWindows, AMoveToAMonitorOfAnotherDpiScalesTheWholeDialog) {
  Win32DialogWindows dialogs;
  RecordedActions actions(dialogs);
  dialogs.set_actions(actions);
  dialogs.open_dialog(DialogKind::insert, DialogWidgets{});
  const HWND insert = dialogs.window(DialogKind::insert);
  const HWND ok = child_titled(insert, L"OK");
  const auto size = [](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  // lfHeight is negative when it gives the character height, so the sign is dropped before
  // comparing.
  const auto font_height = [](HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return std::abs(font.lfHeight);
  };
  const SIZE button = size(ok);
  const LONG text = font_height(ok);
  RECT client{};
  GetClientRect(insert, &client);

  const UINT doubled = window_dpi(insert) * 2;
  // An empty rectangle, so the doubled size below cannot come from the suggestion in the message.
  RECT suggested{0, 0, 0, 0};
  // The low and high words carry the horizontal and vertical DPI; from 96 both become 192.
  SendMessageW(insert, WM_DPICHANGED, MAKEWPARAM(doubled, doubled), reinterpret_cast<LPARAM>(&suggested));
  // One pixel either way allows for rounding in the scaling.
  EXPECT_NEAR(size(ok).cx, 2 * button.cx, 1);
  EXPECT_NEAR(size(ok).cy, 2 * button.cy, 1);
  EXPECT_NEAR(font_height(ok), 2 * text, 1);
  RECT scaled{};
  GetClientRect(insert, &scaled);
  // At least twice as large: the frame keeps this monitor's metrics while the dialog sizes its
  // window for the new DPI's frame.
  EXPECT_GE(scaled.right, 2 * client.right - 1);
  EXPECT_GE(scaled.bottom, 2 * client.bottom - 1);
}

}  // namespace
}  // namespace mirvane::win32
