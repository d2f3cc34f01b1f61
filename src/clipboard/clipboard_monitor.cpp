#include "clipboard/clipboard_monitor.h"

#include <exception>

#include "base/logging.h"
#include "monitor/target_apps.h"
#include "text/utf.h"

namespace mirvane {

ClipboardMonitor::ClipboardMonitor(Settings& settings, AppLists& lists, ClipboardText& clipboard,
                                   const ClipboardConverter& converter, ZezaViRid& zezavirid)
    : settings_(settings), lists_(lists), clipboard_(clipboard), converter_(converter), zezavirid_(zezavirid) {}

std::u32string ClipboardMonitor::read_locked() { return utf16_to_u32(clipboard_.read_text()); }

void ClipboardMonitor::write_locked(const std::u32string& text) { clipboard_.write_text(u32_to_utf16(text)); }

void ClipboardMonitor::capture_at_startup() {
  std::lock_guard lock(clipboard_lock_);
  recent_value_.clear();
  try {
    clipboard_original_ = read_locked();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read the clipboard at start-up: ") + e.what());
    clipboard_original_.clear();
  }
  clipboard_reverse_ = clipboard_original_.empty() ? std::u32string() : converter_.fix_clipboard(clipboard_original_);
}

void ClipboardMonitor::copy_and_paste() {
  std::lock_guard lock(clipboard_lock_);
  // Taken before the read: a copy made after it only makes the next tick look again.
  const Settled now{clipboard_.change_count(), settings_.interact_all_apps.load() != 0,
                    settings_.textpic_enabled.load() != 0};
  if (now.change_count != 0 && settled_ == now) return;
  settled_.reset();
  const auto nothing_left = [&] { settled_ = now; };
  try {
    const std::u32string text = read_locked();
    if (text.empty()) return nothing_left();

    if (now.textpic && ClipboardConverter::has_rtl_diacritics(text)) {
      if (text == clipboard_original_ || text == clipboard_reverse_) return nothing_left();
      clipboard_original_ = text;
      std::u32string picture_text = text;
      if (settings_.auto_line_break.load())
        picture_text =
            ClipboardConverter::word_wrap(text, wrap_width(*settings_.auto_line_break_spinbox_value.get()));
      zezavirid_.text_to_pic(picture_text);
      clipboard_original_.clear();
      clipboard_reverse_.clear();
      return;
    }

    if (now.all_apps) {
      if (text == recent_value_) return nothing_left();
      write_locked(converter_.fix_clipboard(text));
      recent_value_ = read_locked();
      return;
    }

    if (text != clipboard_original_ && text != clipboard_reverse_) {
      clipboard_original_ = text;
      clipboard_reverse_ = converter_.fix_clipboard(text);
    }
    nothing_left();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read or convert the clipboard: ") + e.what());
  }
}

void ClipboardMonitor::clipboard_swap_step(const std::string& active_window_name, const std::string& last_active_window) {
  std::lock_guard lock(clipboard_lock_);
  try {
    if (active_window_name == last_active_window) return;
    const std::u32string text = read_locked();
    if (text.empty()) return;
    // The stored text is written even when it is empty, which empties the clipboard.
    if (is_target_title(active_window_name, *lists_.apps_to_interact.get()))
      write_locked(clipboard_reverse_);
    else
      write_locked(clipboard_original_);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not swap the clipboard: ") + e.what());
  }
}

void ClipboardMonitor::refresh_clipboard_for_auto_line_break() {
  std::lock_guard lock(clipboard_lock_);
  try {
    const std::u32string source = clipboard_original_.empty() ? read_locked() : clipboard_original_;
    if (source.empty()) return;
    const std::u32string fixed = converter_.fix_clipboard(source);
    clipboard_reverse_ = fixed;
    write_locked(fixed);
    recent_value_ = fixed;
  } catch (const std::exception& e) {
    log_warning(std::string("Could not wrap the clipboard again at the new line length: ") + e.what());
  }
}

ClipboardMonitor::Texts ClipboardMonitor::texts() const {
  std::lock_guard lock(clipboard_lock_);
  return {clipboard_original_, clipboard_reverse_, recent_value_};
}

}  // namespace mirvane
