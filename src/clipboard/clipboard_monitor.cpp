#include "clipboard/clipboard_monitor.h"

#include <exception>

#include "base/logging.h"
#include "monitor/target_apps.h"
#include "text/utf.h"

namespace mirvane {

ClipboardMonitor::ClipboardMonitor(Settings& settings, AppLists& lists, ClipboardText& clipboard,
                                   const ClipboardConverter& converter, ZezaViRid& zezavirid)
    : settings_(settings), lists_(lists), clipboard_(clipboard), converter_(converter), zezavirid_(zezavirid) {}

void ClipboardMonitor::capture_locked(const std::u32string& text) {
  clipboard_original_ = text;
  clipboard_reverse_ = converter_.fix_clipboard(text);
}

void ClipboardMonitor::write_conversion_locked() {
  if (clipboard_.write_conversion(u32_to_utf16(clipboard_reverse_)).formats_dropped)
    log_warning("The copy is too large to keep its other formats: swapping back puts its text alone");
}

void ClipboardMonitor::capture_at_startup() {
  std::lock_guard lock(clipboard_lock_);
  recent_value_.clear();
  pending_swap_.reset();
  try {
    const ClipboardText::Copy copy = clipboard_.read_copy();
    clipboard_original_ = copy.excluded ? std::u32string() : utf16_to_u32(copy.text);
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read the clipboard at start-up: ") + e.what());
    clipboard_original_.clear();
  }
  clipboard_reverse_ = clipboard_original_.empty() ? std::u32string() : converter_.fix_clipboard(clipboard_original_);
}

void ClipboardMonitor::capture_copy() {
  std::lock_guard lock(clipboard_lock_);
  // Taken before the read: a copy made after it only makes the next tick look again.
  const Settled now{clipboard_.change_count(), settings_.interact_all_apps.load() != 0,
                    settings_.textpic_enabled.load() != 0};
  // All-apps mode never puts a copy back: a swap decided before the mode changed is not wanted.
  if (now.all_apps) pending_swap_.reset();
  if (now.change_count != 0 && settled_ == now) return;
  settled_.reset();
  const auto nothing_left = [&] { settled_ = now; };
  try {
    const ClipboardText::Copy copy = clipboard_.read_copy();
    const std::u32string text = utf16_to_u32(copy.text);
    if (text.empty() || copy.excluded) return nothing_left();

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
      const std::u32string fixed = converter_.fix_clipboard(text);
      // A copy that converts to itself stays the copying program's, with all its formats.
      if (fixed == text) {
        recent_value_ = text;
        return nothing_left();
      }
      clipboard_.write_text(u32_to_utf16(fixed));
      recent_value_ = utf16_to_u32(clipboard_.read_text());
      return;
    }

    if (text != clipboard_original_ && text != clipboard_reverse_) capture_locked(text);
    nothing_left();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read or convert the clipboard: ") + e.what());
  }
}

void ClipboardMonitor::swap_for_window(const std::string& active_window_name, const std::string& last_active_window) {
  std::lock_guard lock(clipboard_lock_);
  try {
    if (active_window_name != last_active_window)
      pending_swap_ = is_target_title(active_window_name, *lists_.apps_to_interact.get()) ? Wanted::converted
                                                                                         : Wanted::original;
    if (!pending_swap_) return;
    // A failed read or write leaves the swap pending for the next tick.
    const ClipboardText::Copy copy = clipboard_.read_copy();
    const std::u32string text = utf16_to_u32(copy.text);
    if (text.empty() || copy.excluded) {
      pending_swap_.reset();
      return;
    }
    if (text != clipboard_original_ && text != clipboard_reverse_) {
      // A copy made since the last capture (one the capture could not read while another
      // program held the clipboard, or made within the last tick): the swap applies to it, not
      // to the previous copy. Pointed text for a picture is left to the capture step.
      if (settings_.textpic_enabled.load() && ClipboardConverter::has_rtl_diacritics(text)) return;
      capture_locked(text);
    }
    const Wanted wanted = *pending_swap_;
    const std::u32string& target = wanted == Wanted::converted ? clipboard_reverse_ : clipboard_original_;
    // Nothing is written over a clipboard that already holds it, and the user's copy is never
    // emptied.
    if (text != target && !target.empty()) {
      if (wanted == Wanted::converted)
        write_conversion_locked();
      else
        clipboard_.write_text(u32_to_utf16(clipboard_original_));
    }
    pending_swap_.reset();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not swap the clipboard: ") + e.what());
  }
}

void ClipboardMonitor::refresh_clipboard_for_auto_line_break() {
  std::lock_guard lock(clipboard_lock_);
  try {
    std::u32string source = clipboard_original_;
    if (source.empty()) {
      const ClipboardText::Copy copy = clipboard_.read_copy();
      if (copy.excluded) return;
      source = utf16_to_u32(copy.text);
      // The copy is the one to put back when a window that is not a target comes to the front.
      clipboard_original_ = source;
    }
    if (source.empty()) return;
    const std::u32string fixed = converter_.fix_clipboard(source);
    clipboard_reverse_ = fixed;
    clipboard_.write_text(u32_to_utf16(fixed));
    recent_value_ = fixed;
    pending_swap_.reset();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not wrap the clipboard again at the new line length: ") + e.what());
  }
}

ClipboardMonitor::Texts ClipboardMonitor::texts() const {
  // Copied under the lock, so the three texts belong to the same moment.
  std::lock_guard lock(clipboard_lock_);
  return {clipboard_original_, clipboard_reverse_, recent_value_};
}

bool ClipboardMonitor::swap_pending() const {
  std::lock_guard lock(clipboard_lock_);
  return pending_swap_.has_value();
}

}  // namespace mirvane
