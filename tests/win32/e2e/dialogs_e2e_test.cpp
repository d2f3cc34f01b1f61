// The five dialogs end to end under Wine: the real Mirvane.exe, reached through its menu
// commands, its buttons (BM_CLICK), typed text, combo and list selections and the keyboard, with
// the files the program writes as the judge. Run under LC_ALL=he_IL.UTF-8 (scripts/wine-tests).
#include "e2e_session.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mirvane::e2e {
namespace {

// The main window's menu commands in menu order (File, then Options, separators left out):
// the window numbers them from 2000 on.
int menu_command_id(std::wstring_view label) {
  static const wchar_t* const kCommands[] = {L"About",
                                             L"Exit",
                                             L"Hide",
                                             L"Start/Stop (Ctrl+Shift+Alt)",
                                             L"Always on top",
                                             L"Fix numbers",
                                             L"Fix special characters",
                                             L"Fix non right-to-left language",
                                             L"Auto line break (Copy/Paste)",
                                             L"Debug Mode",
                                             L"More options"};
  for (int i = 0; i < static_cast<int>(std::size(kCommands)); ++i)
    if (label == kCommands[i]) return 2000 + i;
  ADD_FAILURE() << "no menu command " << to_utf8(label);
  return 0;
}

void choose_menu(const MainWindow& main, std::wstring_view label) {
  PostMessageW(main.window, WM_COMMAND, MAKEWPARAM(menu_command_id(label), 0), 0);
}

HWND control(HWND dialog, const wchar_t* window_class, const wchar_t* text) {
  return FindWindowExW(dialog, nullptr, window_class, text);
}
HWND button(HWND dialog, const wchar_t* text) { return control(dialog, L"Button", text); }
// The field that follows its label.
HWND field_after(HWND dialog, const wchar_t* label) { return GetWindow(control(dialog, L"Static", label), GW_HWNDNEXT); }
bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void type_into(HWND edit, const wchar_t* text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
// A combo box selection as the user makes it: the selection, then its notification.
void select_entry(HWND combo, int index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

int windows_titled(const Process& process, const wchar_t* title) {
  struct Count {
    DWORD process;
    const wchar_t* title;
    int n;
  } count{process.id(), title, 0};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* c = reinterpret_cast<Count*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == c->process && IsWindowVisible(window) && window_text(window) == c->title) ++c->n;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.n;
}

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

nlohmann::json configuration(const Session& session) {
  return nlohmann::json::parse(file_text(session.folder() / "config" / "configuration.json"), nullptr, false);
}

// In all-apps mode a tick logs the layout and no title (in debug mode). The second such line after the log size
// `offset` ends a tick that began after it: its verdict is the one for the window in front then.
bool wait_for_all_apps_tick(const Session& session, std::size_t offset) {
  return wait_until(
      [&] {
        const std::string text = session.log();
        const std::string line = "DEBUG Keyboard layout: 0x40d";
        int ticks = 0;
        for (std::size_t at = text.find(line, offset); at != std::string::npos; at = text.find(line, at + 1)) {
          const std::size_t end = at + line.size();
          if (end < text.size() && (text[end] == '\r' || text[end] == '\n')) ++ticks;
        }
        return ticks >= 2;
      },
      20s);
}

bool closed(HWND window) {
  return wait_until([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 10s);
}

class E2eDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))), 0x40d) << "run under LC_ALL=he_IL.UTF-8";
  }
  // Mirvane started, its main window found.
  MainWindow start(const Session& session, Process& mirvane, bool running = false) {
    mirvane = session.start_mirvane(running ? std::vector<std::wstring>{L"600", L"20", L"20"}
                                            : std::vector<std::wstring>{});
    MainWindow main = MainWindow::of(mirvane);
    if (running && main.label) wait_until([&] { return main.status() == L"Running"; }, 20s);
    return main;
  }
};

TEST_F(E2eDialogs, MoreOptionsSavesEveryTabAtCloseAndResetsToTheFactoryValues) {
  Session session;
  Process mirvane;
  const MainWindow main = start(session, mirvane);
  ASSERT_NE(main.window, nullptr) << session.log_tail();
  choose_menu(main, L"More options");
  HWND dialog = mirvane.window(L"More options");
  ASSERT_NE(dialog, nullptr) << session.log_tail();
  EXPECT_FALSE(IsWindowEnabled(main.window)) << "the main window takes input under the dialog's grab";

  // Language, by the keyboard alone: the focus starts on the first radio button, Down moves to
  // its partner, Tab to the next check box, Space ticks it.
  ASSERT_TRUE(bring_to_front(dialog));
  press_keys({VK_DOWN});
  EXPECT_TRUE(wait_until([&] { return checked(button(dialog, L"Optimize for Kurdish")); }, 5s));
  press_keys({VK_TAB});
  press_keys({VK_SPACE});
  EXPECT_TRUE(wait_until([&] { return checked(button(dialog, L"Tashkeel support in Copy/Paste")); }, 5s));
  type_into(field_after(dialog, L"Special characters to fix in continuous typing:"), L"(( ");
  // Behavior, reached by Ctrl+Tab as a keyboard user does.
  const HWND tabs = control(dialog, WC_TABCONTROLW, nullptr);
  press_keys({VK_CONTROL, VK_TAB});
  EXPECT_TRUE(wait_until([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 1; }, 5s));
  EXPECT_TRUE(IsWindowVisible(button(dialog, L"Fix numbers")));
  ASSERT_TRUE(click(button(dialog, L"Fix numbers")));
  // Startup and ZezaViRid.
  ASSERT_TRUE(click(button(dialog, L"Start the app minimized")));
  ASSERT_TRUE(click(button(dialog, L"Enable ZezaViRid (convert to image)")));
  select_entry(field_after(dialog, L"Resolution:"), 1);
  select_entry(field_after(dialog, L"Text alignment:"), 0);

  // A font size of letters keeps the dialog open and saves nothing.
  const std::string before = file_text(session.folder() / "config" / "configuration.json");
  type_into(field_after(dialog, L"Font size (pt):"), L"big");
  ASSERT_TRUE(click(button(dialog, L"Close")));
  Sleep(500);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(file_text(session.folder() / "config" / "configuration.json"), before);
  type_into(field_after(dialog, L"Font size (pt):"), L"30");
  ASSERT_TRUE(click(button(dialog, L"Close")));
  ASSERT_TRUE(closed(dialog)) << session.log_tail();
  EXPECT_TRUE(IsWindowEnabled(main.window));

  const nlohmann::json saved = configuration(session);
  const nlohmann::json expected = {{"optimize_for_arabic", 0},  {"tashkeel_in_copy_paste", 1}, {"fix_numbers", 0},
                                   {"start_minimized", 1},      {"textpic_enabled", 1},        {"textpic_dpi", 300},
                                   {"textpic_align", 0},        {"textpic_size", 30},          {"interact_all_apps", 0}};
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(saved.value(key, nlohmann::json()), value) << key;
  std::string special = file_text(session.folder() / "config" / "special_char_con_write.txt");
  special.erase(std::remove(special.begin(), special.end(), '\r'), special.end());
  EXPECT_EQ(special, "40\n40\n32\n");

  // "Reset and save" opens a new dialog on its first tab with the factory values.
  choose_menu(main, L"More options");
  dialog = mirvane.window(L"More options");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(click(button(dialog, L"Reset and save")));
  ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog) && mirvane.window(L"More options", 0ms); }, 10s));
  dialog = mirvane.window(L"More options");
  EXPECT_EQ(SendMessageW(control(dialog, WC_TABCONTROLW, nullptr), TCM_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(checked(button(dialog, L"Optimize for Arabic")));
  EXPECT_TRUE(checked(button(dialog, L"Fix numbers")));
  EXPECT_FALSE(checked(button(dialog, L"Start the app minimized")));
  EXPECT_EQ(window_text(field_after(dialog, L"Font size (pt):")), L"24");
  EXPECT_EQ(configuration(session).value("textpic_size", 0), 24);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(closed(dialog));
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eDialogs, AllAppsRadioConvertsCopiedTextBeforeClose) {
  Session session;
  Process other = session.start_target(L"Notes - Mirvane e2e");
  Process mirvane;
  const MainWindow main = start(session, mirvane, true);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();
  choose_menu(main, L"More options");
  const HWND dialog = mirvane.window(L"More options");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(click(button(dialog, L"Fix RTL language in all apps")));
  EXPECT_FALSE(IsWindowEnabled(button(dialog, L"Apps List")));

  ASSERT_TRUE(bring_to_front(other.window(L"Notes - Mirvane e2e")));
  copy_text(L"שלום עולם");
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"םלוע םולש"; }, 15s)) << session.log_tail();
  EXPECT_TRUE(IsWindow(dialog)) << "converted only after the dialog closed";
  ASSERT_TRUE(click(button(dialog, L"Fix RTL language only in apps that are listed:")));
  EXPECT_TRUE(IsWindowEnabled(button(dialog, L"Apps List")));
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(closed(dialog));
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eDialogs, AppsListAddsAndDeletesRowsAndSavesThemAtClose) {
  Session session;
  Process mirvane;
  const MainWindow main = start(session, mirvane, true);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();
  choose_menu(main, L"More options");
  const HWND options = mirvane.window(L"More options");
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(click(button(options, L"Apps List")));
  const HWND list_window = mirvane.window(L"Apps List");
  ASSERT_NE(list_window, nullptr);
  EXPECT_FALSE(IsWindowEnabled(options)) << "the More options dialog takes input under the Apps List";
  const HWND list = control(list_window, L"ListBox", nullptr);
  const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
  ASSERT_GT(rows, 1);

  ASSERT_TRUE(click(button(list_window, L"Delete")));  // nothing selected
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), rows);
  ASSERT_TRUE(click(button(list_window, L"New")));
  const HWND insert = mirvane.window(L"Insert dialog");
  ASSERT_NE(insert, nullptr);
  type_into(control(insert, L"Edit", nullptr), L"MyEditor");
  ASSERT_TRUE(click(button(insert, L"OK")));
  EXPECT_TRUE(closed(insert));
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), rows + 1);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  ASSERT_TRUE(click(button(list_window, L"Delete")));
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), rows);
  ASSERT_TRUE(click(button(list_window, L"Close")));
  EXPECT_TRUE(closed(list_window));
  EXPECT_NE(session.log().find("No application is selected"), std::string::npos);

  const std::string saved = file_text(session.folder() / "config" / "apps_list.txt");
  EXPECT_NE(saved.find("MyEditor"), std::string::npos) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), rows) << saved;
  PostMessageW(options, WM_CLOSE, 0, 0);
  ASSERT_TRUE(closed(options));

  // A window whose title holds the new entry is a target: its copied text is swapped.
  Process target = session.start_target(L"MyEditor - Mirvane e2e");
  copy_text(L"שלום עולם");
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"םלוע םולש"; }, 15s)) << session.log_tail();
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eDialogs, AutoLineBreakUsesTheTypedLengthAndOnlyCloseSavesIt) {
  // In all-apps mode the engine acts in every window with a right-to-left layout, but not in the
  // program's own: Enter reaches the dialog.
  Session session(nlohmann::ordered_json{{"interact_all_apps", 1}, {"debug_mode", 1}});
  Process target = session.start_target(L"Figma - Mirvane e2e");
  Process mirvane;
  const MainWindow main = start(session, mirvane, true);
  ASSERT_EQ(main.status(), L"Running") << session.log_tail();
  choose_menu(main, L"Auto line break (Copy/Paste)");
  HWND dialog = mirvane.window(L"Auto line break in Copy/Paste");
  ASSERT_NE(dialog, nullptr) << session.log_tail();
  const HWND length = control(dialog, L"Edit", nullptr);
  EXPECT_EQ(window_text(length), L"50");
  EXPECT_TRUE(checked(button(dialog, L"Auto line break in Copy/Paste")));
  type_into(length, L"10");
  ASSERT_TRUE(bring_to_front(target.window(L"Figma - Mirvane e2e")));
  copy_text(L"שלום עולם טוב מאוד");
  EXPECT_TRUE(wait_until([] { return clipboard_text().value_or(L"").find(L'\n') != std::wstring::npos; }, 15s))
      << to_utf8(clipboard_text().value_or(L"(none)")) << session.log_tail();

  // Enter runs "Close", which saves. The verdict for the target, where the engine acts, holds
  // until the next tick: Enter is pressed once a tick has seen the dialog in front.
  ASSERT_TRUE(bring_to_front(dialog));
  ASSERT_TRUE(wait_for_all_apps_tick(session, session.log().size())) << session.log_tail();
  press_keys({VK_RETURN});
  ASSERT_TRUE(closed(dialog)) << session.log_tail();
  EXPECT_EQ(configuration(session).value("line_break_spinbox_value", nlohmann::json()), nlohmann::json("10"));

  // Off, then on again: the dialog shows the length; Escape, its own close, saves nothing.
  choose_menu(main, L"Auto line break (Copy/Paste)");
  choose_menu(main, L"Auto line break (Copy/Paste)");
  dialog = mirvane.window(L"Auto line break in Copy/Paste");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(window_text(control(dialog, L"Edit", nullptr)), L"10");
  type_into(control(dialog, L"Edit", nullptr), L"20");
  ASSERT_TRUE(bring_to_front(dialog));
  press_keys({VK_ESCAPE});
  ASSERT_TRUE(closed(dialog)) << session.log_tail();
  EXPECT_EQ(configuration(session).value("line_break_spinbox_value", nlohmann::json()), nlohmann::json("10"));
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eDialogs, AboutShowsTheVersionAndTheLinksAndOpensOnce) {
  Session session;
  Process mirvane;
  const MainWindow main = start(session, mirvane);
  ASSERT_NE(main.window, nullptr) << session.log_tail();
  choose_menu(main, L"About");
  const HWND about = mirvane.window(L"About");
  ASSERT_NE(about, nullptr) << session.log_tail();
  EXPECT_NE(control(about, L"Static", L"\nMirvane\n\nVersion: 4.0\n"), nullptr);
  for (const wchar_t* link : {L"https://mirvane.app/", L"https://mirvane.app/support", L"https://mirvane.app/tutorial/"})
    EXPECT_NE(button(about, link), nullptr) << to_utf8(link);
  choose_menu(main, L"About");
  Sleep(500);
  EXPECT_EQ(windows_titled(mirvane, L"About"), 1);
  PostMessageW(about, WM_CLOSE, 0, 0);
  EXPECT_TRUE(closed(about));
  EXPECT_TRUE(mirvane.close(main.window));
}

}  // namespace
}  // namespace mirvane::e2e
