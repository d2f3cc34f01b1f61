/*
 * Stands in for the main window, the tray icon and the dialogs by keeping their state in memory.
 * The program's calls change that state; a driver reads copies of it and plays the user through
 * calls such as press_button(), choose() and close_box(). Stored callbacks are copied out under
 * the mutex and run after it is released, since they may call back into the same object.
 */
#include "platform/sim/sim_views.h"

namespace mirvane {

// --- SimMainWindow ---------------------------------------------------------------------------

void SimMainWindow::set_attributes(std::function<void()> on_close) {
  std::lock_guard lock(mutex_);
  state_.topmost = true;
  state_.resizable = false;
  on_close_ = std::move(on_close);
}

void SimMainWindow::build(MainWindowContents contents) {
  std::lock_guard lock(mutex_);
  state_.built = true;
  // The title and status text have to be copied before contents is moved from at the end.
  state_.title = contents.title;
  state_.button_on = false;
  state_.status_text = contents.status_text;
  contents_ = std::move(contents);
}

void SimMainWindow::set_button_image(bool on) {
  std::lock_guard lock(mutex_);
  state_.button_on = on;
}

void SimMainWindow::set_status_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  state_.status_text = std::string(text);
}

MainWindowView::Placement SimMainWindow::placement() {
  std::lock_guard lock(mutex_);
  return {state_.x, state_.y, state_.minimized};
}

void SimMainWindow::set_topmost(bool topmost) {
  std::lock_guard lock(mutex_);
  state_.topmost = topmost;
}

void SimMainWindow::minimize() {
  std::lock_guard lock(mutex_);
  state_.minimized = true;
}

void SimMainWindow::restore() {
  std::lock_guard lock(mutex_);
  state_.minimized = false;
}

void SimMainWindow::move(int x, int y) {
  std::lock_guard lock(mutex_);
  state_.x = x;
  state_.y = y;
}

void SimMainWindow::run_on_ui_thread(std::function<void()> action) {
  // Runs at once on the calling thread, so the action has finished when this returns, and the
  // caller must not hold a lock that the action needs.
  if (action) action();
}

void SimMainWindow::quit() {
  std::lock_guard lock(mutex_);
  // Only sets a flag for state(); no loop is ended here.
  state_.quit = true;
}

void SimMainWindow::destroy() {
  std::lock_guard lock(mutex_);
  state_.destroyed = true;
}

SimMainWindow::State SimMainWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void SimMainWindow::close_box() {
  std::function<void()> on_close;
  {
    std::lock_guard lock(mutex_);
    on_close = on_close_;
  }
  if (on_close) on_close();
}

void SimMainWindow::press_button() {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    action = contents_.start_stop;
  }
  if (action) action();
}

// Returns false when nothing was run: no such menu or label, a separator, or an entry without an
// action. If several entries match, the last one counts.
bool SimMainWindow::choose(std::string_view menu, std::string_view label) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, entries] : contents_.menus) {
      if (name != menu) continue;
      for (const MenuEntry& entry : entries)
        if (entry.kind != MenuEntry::Kind::separator && entry.label == label) action = entry.action;
    }
  }
  if (!action) return false;
  action();
  return true;
}

std::vector<std::pair<std::string, bool>> SimMainWindow::checks(std::string_view menu) const {
  // The entries are copied so that their checked functions run without the lock. They are asked
  // anew on each call, and an unknown menu gives an empty result.
  Menu entries;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, m] : contents_.menus)
      if (name == menu) entries = m;
  }
  std::vector<std::pair<std::string, bool>> result;
  for (const MenuEntry& entry : entries)
    if (entry.kind == MenuEntry::Kind::check && entry.checked) result.emplace_back(entry.label, entry.checked());
  return result;
}

// --- SimTrayIcon -----------------------------------------------------------------------------

void SimTrayIcon::run(std::string name, std::filesystem::path image, std::string title, Menu menu) {
  {
    std::lock_guard lock(mutex_);
    state_.running = true;
    state_.name = std::move(name);
    // Keeps only the last part of the path: "icons/on.ico" becomes "on.ico".
    state_.image = image.filename().string();
    state_.title = std::move(title);
    menu_ = std::move(menu);
  }
  // update_menu() takes the mutex itself, so the block above has to end first. This call already
  // counts as one rebuild.
  update_menu();
}

void SimTrayIcon::set_image(const std::filesystem::path& image) {
  std::lock_guard lock(mutex_);
  state_.image = image.filename().string();
}

void SimTrayIcon::set_title(std::string_view title) {
  std::lock_guard lock(mutex_);
  state_.title = std::string(title);
}

void SimTrayIcon::update_menu() {
  Menu menu;
  {
    std::lock_guard lock(mutex_);
    menu = menu_;
  }
  // The check-state functions read the program's flags: call them without the lock.
  std::vector<std::pair<std::string, bool>> checks;
  for (const MenuEntry& entry : menu)
    if (entry.kind == MenuEntry::Kind::check && entry.checked) checks.emplace_back(entry.label, entry.checked());
  std::lock_guard lock(mutex_);
  // check() answers from this snapshot, so a flag that the program changes shows there only after
  // the next update_menu().
  state_.checks = std::move(checks);
  ++state_.rebuilds;
}

void SimTrayIcon::stop() {
  std::lock_guard lock(mutex_);
  state_.running = false;
  state_.stopped = true;
}

SimTrayIcon::State SimTrayIcon::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<bool> SimTrayIcon::check(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, on] : state_.checks)
    if (name == label) return on;
  return std::nullopt;
}

bool SimTrayIcon::choose(std::string_view label) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    if (!state_.running) return false;
    for (const MenuEntry& entry : menu_)
      if (entry.kind != MenuEntry::Kind::separator && entry.label == label) action = entry.action;
  }
  if (!action) return false;
  action();
  // The action may have changed a flag, so the check marks are read again; each successful choice
  // therefore adds to rebuilds.
  update_menu();
  return true;
}

// Runs the entry marked as default, the last one if several are marked, by passing its label to
// choose(), which takes the mutex itself and refuses while the icon is not running. Without a
// default entry, or with an empty label, the result is false.
bool SimTrayIcon::click_icon() {
  std::string label;
  {
    std::lock_guard lock(mutex_);
    for (const MenuEntry& entry : menu_)
      if (entry.is_default) label = entry.label;
  }
  return !label.empty() && choose(label);
}

// --- SimDialogs ------------------------------------------------------------------------------

void SimDialogs::open_dialog(DialogKind kind, const DialogWidgets& widgets) {
  std::lock_guard lock(mutex_);
  // Opening a kind that is already open replaces its widgets and still counts as another opening.
  open_[kind] = widgets;
  ++opened_[kind];
}

void SimDialogs::refresh_dialog(DialogKind kind, const DialogWidgets& widgets) {
  std::lock_guard lock(mutex_);
  // A refresh for a closed dialog is dropped, because storing its widgets would make is_open()
  // return true.
  if (open_.count(kind)) open_[kind] = widgets;
}

void SimDialogs::close_dialog(DialogKind kind) {
  std::lock_guard lock(mutex_);
  // The count in opened_ stays, so opened() also covers dialogs closed since.
  open_.erase(kind);
}

bool SimDialogs::is_open(DialogKind kind) const {
  std::lock_guard lock(mutex_);
  return open_.count(kind) != 0;
}

int SimDialogs::opened(DialogKind kind) const {
  std::lock_guard lock(mutex_);
  const auto it = opened_.find(kind);
  return it == opened_.end() ? 0 : it->second;
}

std::optional<DialogWidgets> SimDialogs::shown(DialogKind kind) const {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(kind);
  if (it == open_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mirvane
