#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "platform/ui_views.h"

namespace mirvane {

// What the dialogs share: their open flags, the input grab, and the widget values the views
// draw. Each dialog class writes only its own part of `widgets`.
//
// Threads: UI thread, except that the open flags are atomics a dump may read from any thread.
class DialogStack {
 public:
  explicit DialogStack(DialogViews& views) : views_(views) {}

  bool is_open(DialogKind kind) const { return flag(kind).load(); }
  // Sets the open flag as a dialog starts to open; false when it was set already.
  bool begin_open(DialogKind kind) { return !flag(kind).exchange(true); }
  // Shows the dialog with the widgets as they are now and gives it the grab.
  void show(DialogKind kind);
  // Destroys an open dialog, gives the grab back to the one beneath and clears the flag; false
  // when it was not open.
  bool close(DialogKind kind);
  void refresh(DialogKind kind);

  // The dialogs holding the input grab, the holder last (the newest dialog takes it; closing a
  // dialog gives it back to the one beneath).
  const std::vector<DialogKind>& grabs() const { return grabs_; }

  DialogWidgets widgets;

 private:
  std::atomic<bool>& flag(DialogKind kind) { return open_[static_cast<std::size_t>(kind)]; }
  const std::atomic<bool>& flag(DialogKind kind) const { return open_[static_cast<std::size_t>(kind)]; }

  DialogViews& views_;
  std::array<std::atomic<bool>, 5> open_{};
  std::vector<DialogKind> grabs_;
};

}  // namespace mirvane
