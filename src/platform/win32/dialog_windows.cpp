#include "platform/win32/dialog_windows.h"

#include <algorithm>

#include "platform/win32/about_view.h"
#include "platform/win32/apps_list_view.h"
#include "platform/win32/auto_line_break_view.h"
#include "platform/win32/insert_view.h"
#include "platform/win32/more_options_view.h"

namespace mirvane::win32 {
namespace {

// Every open dialog window, for the event loop's keyboard navigation.
std::vector<HWND>& open_windows() {
  static std::vector<HWND> windows;
  return windows;
}

}  // namespace

Win32DialogWindows::Win32DialogWindows(const Win32MainWindow* main_window)
    : main_window_(main_window),
      views_{std::make_unique<MoreOptionsView>(), std::make_unique<AppsListView>(), std::make_unique<InsertView>(),
             std::make_unique<AutoLineBreakView>(), std::make_unique<AboutView>()} {}

Win32DialogWindows::~Win32DialogWindows() {
  order_.clear();
  for (auto& view : views_) view->destroy();
  open_windows().clear();
}

void Win32DialogWindows::set_actions(DialogActions& actions) {
  for (auto& view : views_) view->set_actions(actions);
}

DialogView& Win32DialogWindows::view(DialogKind kind) const { return *views_[static_cast<std::size_t>(kind)]; }

HWND Win32DialogWindows::window(DialogKind kind) const { return view(kind).window(); }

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
  DialogView& v = view(kind);
  if (v.window()) return;
  const HWND owner = owner_of(kind);
  v.create(owner, widgets);
  order_.push_back(kind);
  open_windows().push_back(v.window());
  update_grab();
  v.present(owner);
}

void Win32DialogWindows::refresh_dialog(DialogKind kind, const DialogWidgets& widgets) { view(kind).refresh(widgets); }

void Win32DialogWindows::close_dialog(DialogKind kind) {
  DialogView& v = view(kind);
  if (!v.window()) return;
  order_.erase(std::remove(order_.begin(), order_.end(), kind), order_.end());
  auto& windows = open_windows();
  windows.erase(std::remove(windows.begin(), windows.end(), v.window()), windows.end());
  // The window beneath is enabled before this one goes, so that it takes the activation.
  update_grab();
  v.destroy();
  if (!order_.empty()) SetActiveWindow(window(order_.back()));
}

void Win32DialogWindows::update_grab() {
  const HWND holder = order_.empty() ? nullptr : window(order_.back());
  for (const auto& v : views_)
    if (std::find(order_.begin(), order_.end(), v->kind()) != order_.end()) EnableWindow(v->window(), v->window() == holder);
  if (HWND main = main_window_ ? main_window_->window() : nullptr) EnableWindow(main, holder == nullptr);
}

bool dialog_message(MSG& msg) {
  for (HWND dialog : open_windows()) {
    if (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) continue;
    if (DialogView* view = DialogView::of(dialog); view && view->translate_key(msg)) return true;
    return IsDialogMessageW(dialog, &msg) != FALSE;
  }
  return false;
}

}  // namespace mirvane::win32
