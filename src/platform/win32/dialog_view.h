#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui_views.h"
#include "platform/win32/dialog_frame.h"

namespace mirvane::win32 {

// What a control shows and what the user's use of it tells the logic: a check box bound to
// the setting field it is named by, a radio button, a push button, a field whose text is
// edited or picked, a combo box chosen by position.
struct Check {
  const char* name;
};
using Binding = std::variant<std::monostate, Check, DialogRadio, DialogButton, DialogField, DialogChoice>;

// A control's height that follows its text, wrapped at the control's width.
inline constexpr int kFitsText = -1;

// One control of a dialog's layout, in 96-DPI pixels (the frame scales them).
struct Control {
  int id = 0;
  const wchar_t* window_class = L"STATIC";
  const wchar_t* text = nullptr;  // nullptr: the view's text for it (an edit's field, a label from the logic)
  DWORD style = 0;
  RECT at{};  // x, y, width, height
  int page = -1;  // the tab page that shows it; -1 every page
  DWORD ex_style = 0;
  Binding binding{};
  bool below = false;  // `at`'s y counts from the bottom of the control before it
  int low = 0, high = 0;  // an up-down's range; its buddy is the control before it
};

// The styles the dialogs share: a Tab stop starting a group, and the kinds of controls.
inline constexpr DWORD kTabStop = WS_TABSTOP | WS_GROUP;
inline constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | kTabStop;
inline constexpr DWORD kFirstRadio = BS_AUTORADIOBUTTON | kTabStop, kNextRadio = BS_AUTORADIOBUTTON;
inline constexpr DWORD kPushButton = BS_PUSHBUTTON | kTabStop, kDefaultButton = BS_DEFPUSHBUTTON | kTabStop;
inline constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX | WS_GROUP, kCentredText = SS_CENTER | SS_NOPREFIX | WS_GROUP;
inline constexpr DWORD kGroupBox = BS_GROUPBOX | WS_GROUP;
inline constexpr DWORD kEntry = ES_AUTOHSCROLL | kTabStop;
inline constexpr DWORD kSpinArrows = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS;

// One dialog with the system's controls on a DialogFrame: its title, size and layout as data,
// what it shows of DialogWidgets and the user's actions forwarded to DialogActions. Closed
// until create(); destroy() closes it again. The bound controls are shown and forwarded here;
// a dialog's own controls by its subclass. UI thread only.
class DialogView {
 public:
  struct Look {
    const wchar_t* title;
    SIZE client;  // 96-DPI pixels; a dialog whose height follows its texts sets it when built
    int default_button;  // the control Enter runs, 0 none
    std::span<const Control> controls;
  };

  DialogView(DialogKind kind, Look look) : kind_(kind), look_(look) {}
  virtual ~DialogView();
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  DialogKind kind() const { return kind_; }
  void set_actions(DialogActions& actions) { actions_ = &actions; }
  // The open dialog's window, or nullptr.
  HWND window() const { return frame_ ? frame_->window() : nullptr; }

  // Builds the hidden dialog owned by `owner` and shows `widgets` in it; closed again if that fails.
  void create(HWND owner, const DialogWidgets& widgets);
  // Shows it centred over `owner`, with the focus on its first control.
  void present(HWND owner);
  void refresh(const DialogWidgets& widgets);
  void destroy();

  // The event loop's key `msg` for this open dialog: true when the view handled it.
  virtual bool translate_key(MSG& msg);
  // The open view whose dialog window this is, or nullptr.
  static DialogView* of(HWND dialog);

 protected:
  DialogFrame& frame() { return *frame_; }
  HWND item(int id) const { return GetDlgItem(frame_->window(), id); }
  DialogActions& actions() { return *actions_; }
  // Adds a control of the layout; `at`'s y and height as Control says.
  HWND add(const Control& control, const DialogWidgets& widgets);
  void add(std::span<const Control> controls, const DialogWidgets& widgets);
  // The bottom of the control added last, in 96-DPI pixels.
  int bottom() const { return bottom_; }

  // The layout's controls; a dialog with more adds them here.
  virtual void build(const DialogWidgets& widgets);
  // What the dialog's own controls show, after the bound ones.
  virtual void show(const DialogWidgets&) {}
  // A control's notification; the default forwards the bound controls' actions.
  virtual void command(int id, int code, HWND control);
  // The text of a control whose layout gives none; the default is a bound field's.
  virtual std::wstring text_for(const Control& control, const DialogWidgets& widgets) const;
  // The control Enter runs.
  virtual int enter_target() const { return look_.default_button; }
  virtual void focus_first() {}
  virtual void notify(const NMHDR&) {}
  virtual void draw_item(const DRAWITEMSTRUCT&) {}
  virtual bool set_cursor(HWND) { return false; }
  virtual void dpi_changed() {}
  // Frees what the open dialog held besides its window.
  virtual void closed() {}

 private:
  struct Bound {
    int id;
    Binding binding;
    bool edit;  // an edit control, which shows its field's text
  };
  static INT_PTR CALLBACK dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool handle(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result);
  void show_all(const DialogWidgets& widgets);

  const DialogKind kind_;
  const Look look_;
  DialogActions* actions_ = nullptr;
  std::unique_ptr<DialogFrame> frame_;
  std::vector<Bound> bound_;
  HWND last_ = nullptr;
  int bottom_ = 0;
  // Set while the view itself changes a control, whose notifications are then not the user's.
  bool updating_ = false;
};

// UTF-32 to UTF-16, as the edit controls take it.
std::wstring u32_to_wide(const std::u32string& text);
std::wstring text_of(HWND control);
// Sets a control's text only when it differs, so that an edit keeps its caret.
void set_text(HWND control, const std::wstring& text);

}  // namespace mirvane::win32
