#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvane {

// The program's windows as the user-interface logic (src/ui, src/app) sees them. The logic owns
// every decision and every value; a view only draws what it is told and forwards the user's
// actions to the logic's operations (the functions given to it, or the UserInterface methods).
// The Windows windows implement these with the system's widgets; the simulated desktop
// implements them headless (platform/sim/sim_views.h).
//
// Threads: the logic calls a view on the UI thread, except where a method says "any thread";
// such calls are carried out on the UI thread by the implementation.

// One entry of a menu (the main window's File and Options menus, the tray menu).
struct MenuEntry {
  enum class Kind { command, check, separator };
  Kind kind = Kind::command;
  std::string label;
  // The entry's action. For a check entry it flips the bound value first and then runs the
  // entry's operation, so the view only calls it.
  std::function<void()> action;
  // A check entry shows a tick while this returns true (asked again at each rebuild or draw).
  std::function<bool()> checked;
  // The tray's default entry: shown in bold, run by a click on the icon itself.
  bool is_default = false;
};

using Menu = std::vector<MenuEntry>;

// Whether a check entry shows its tick; false for other entries, and for a check whose reading
// failed (logged, naming `menu`: "menu", "tray menu").
bool shows_tick(const MenuEntry& entry, std::string_view menu) noexcept;

// What define_gui_variables puts into the main window.
struct MainWindowContents {
  std::string title;                          // "Mirvane"
  std::filesystem::path icon;                 // mirvane-icon.ico
  std::filesystem::path image_on, image_off;  // on.jpg, off.jpg: the Start/Stop button's images
  std::function<void()> start_stop;           // the Start/Stop button
  std::string status_text;                    // the status label's first text
  std::vector<std::pair<std::string, Menu>> menus;  // "File", then "Options"
};

// The main window: created by the program entry before the Application (the UI root).
class MainWindowView {
 public:
  struct Placement {
    int x = 0, y = 0;  // the top-left corner on the screen
    bool minimized = false;
  };

  virtual ~MainWindowView() = default;

  // Construction steps 2 to 4: topmost, the close button runs `on_close`, not resizable.
  virtual void set_attributes(std::function<void()> on_close) = 0;
  // define_gui_variables: reads the images and builds the button, the label and the menus.
  virtual void build(MainWindowContents contents) = 0;

  // Any thread.
  virtual void set_button_image(bool on) = 0;
  virtual void set_status_text(std::string_view text) = 0;
  // Any thread: the window's position and whether it is minimized, as the UI thread sees them.
  virtual Placement placement() = 0;

  virtual void set_topmost(bool topmost) = 0;
  virtual void minimize() = 0;
  virtual void restore() = 0;
  // Moves the top-left corner to (x, y), leaving the size unchanged.
  virtual void move(int x, int y) = 0;
  // A bound value behind a check entry changed: draw the ticks again.
  virtual void refresh_menus() = 0;

  // Any thread: runs `action` on the UI thread (at once when called there, else queued; does
  // not wait). The tray's actions reach the windows and the widget-bound settings through it.
  virtual void run_on_ui_thread(std::function<void()> action) = 0;
  // Leaves the UI event loop.
  virtual void quit() = 0;
  // The exit fallback: destroys the window (the event loop ends with it).
  virtual void destroy() = 0;
};

// The notification-area icon. Every method may be called from any thread.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Creates the icon with its name, image file, title (the tooltip) and menu, starts it on a
  // thread of its own and returns at once. Menu actions run on that thread; after running one
  // of its own entries the icon rebuilds its menu by itself.
  virtual void run(std::string name, std::filesystem::path image, std::string title, Menu menu) = 0;
  virtual void set_image(const std::filesystem::path& image) = 0;
  virtual void set_title(std::string_view title) = 0;
  // Rebuilds the menu now, asking every check-state function again.
  virtual void update_menu() = 0;
  // The icon disappears and its thread ends; called from its own thread, it does not wait.
  virtual void stop() = 0;
};

enum class DialogKind { more_options, apps_list, insert, auto_line_break, about };

const char* dialog_name(DialogKind kind);  // "more_options", "apps_list", "insert", ...

// The radio buttons, in pairs: choosing one sets its own setting and clears its partner's.
enum class DialogRadio { optimize_for_arabic, optimize_for_kurdish, all_apps, specific_apps };
inline constexpr std::size_t kDialogRadioCount = 4;

// The push buttons other than a dialog's own close button.
enum class DialogButton {
  more_options_close,
  reset_and_save,
  apps_list,
  new_item,
  delete_item,
  apps_list_close,
  insert_ok,
  insert_cancel,
  auto_line_break_close,
};

// The fields whose text the user edits or picks.
enum class DialogField { special_characters, font, font_size, insert_entry, line_length };

// The read-only combo boxes that are chosen by position.
enum class DialogChoice { resolution, background, alignment };

// The check button of More options' Startup page for the start at sign-in, among the checks
// only where the program offers it.
inline constexpr const char* kSignInStartCheck = "sign_in_start";

// What the dialogs' widgets show. Owned by the UI logic; the views read it when they open or
// refresh a dialog, and the user's actions come back through DialogActions.
struct DialogWidgets {
  // The check buttons bound to a setting, by the name of the setting's field they show, and
  // the radio buttons, as their settings hold them.
  std::map<std::string, bool, std::less<>> checks;
  std::array<bool, kDialogRadioCount> radios{};

  // More options.
  std::u32string special_characters_entry;
  std::vector<std::string> fonts;  // the font combo box's values
  std::string font_combobox;       // its text
  std::string font_size_spinbox;   // bound to textpic_size; any typed text
  int resolution_combobox = 0;     // 0 "Screen (96 DPI)", 1 "Print (300 DPI)"
  int background_combobox = 0;     // 0 "Transparent", 1 "White"
  int alignment_combobox = 2;      // 0 "Left", 1 "Center", 2 "Right" (any stored number)
  bool apps_list_button_enabled = true;
  // Apps List and its Insert dialog.
  std::vector<std::string> apps_list_rows;
  std::optional<std::size_t> apps_list_selection;
  std::string insert_entry;
  // Auto line break: the spinbox's text.
  std::string auto_line_break_spinbox;
  // About: the logo.png file, the name and version under it, the home, support and tutorial
  // links.
  std::filesystem::path about_logo;
  std::string about_version_label;
  std::vector<std::string> about_links;
};

// What the user does in a dialog, as a view forwards it to the logic. Texts are UTF-8.
class DialogActions {
 public:
  virtual ~DialogActions() = default;
  // The dialog's own close button (and Escape): runs the dialog's close routine.
  virtual void close_box(DialogKind kind) = 0;
  virtual void press(DialogButton button) = 0;
  virtual void set_check(std::string_view check, bool on) = 0;
  virtual void choose_radio(DialogRadio radio) = 0;
  virtual void edit(DialogField field, std::string text) = 0;
  virtual void choose(DialogChoice choice, int index) = 0;
  virtual void select_row(std::optional<std::size_t> row) = 0;
  virtual void open_link(const std::string& address) = 0;
};

// The five dialogs. Opening one shows it above the other windows, not resizable, with the
// program's icon, and gives it the input grab; closing destroys it (and releases the grab).
class DialogViews {
 public:
  virtual ~DialogViews() = default;
  virtual void open_dialog(DialogKind kind, const DialogWidgets& widgets) = 0;
  virtual void refresh_dialog(DialogKind kind, const DialogWidgets& widgets) = 0;
  virtual void close_dialog(DialogKind kind) = 0;
};

}  // namespace mirvane
