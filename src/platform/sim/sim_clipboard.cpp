/*
 * Keeps a clipboard in memory, with the text apart from the other named formats, and counts reads,
 * writes and changes. One mutex guards contents and counters. Operations of the clipboard
 * interfaces first pass open_clipboard, which may throw by injected fault, before they touch the
 * contents, so a refused write changes nothing.
 */
#include "platform/sim/sim_clipboard.h"

#include "base/platform_error.h"

namespace mirvane {

void SimClipboard::open_clipboard() {
  if (fault_.next()) throw PlatformError("the clipboard cannot be opened");
}

std::u16string SimClipboard::read_text() {
  {
    std::lock_guard lock(mutex_);
    // Counted before the open, so refused reads count too. The inner scope frees the mutex before
    // open_clipboard runs and the lock is taken again.
    ++reads_;
  }
  open_clipboard();
  std::lock_guard lock(mutex_);
  return text_.value_or(std::u16string());
}

void SimClipboard::write_text(std::u16string_view text) {
  open_clipboard();
  std::lock_guard lock(mutex_);
  data_.clear();
  text_.reset();
  // Empty text stays absent, so formats() lists nothing; copy() with empty text stores it, and the
  // format is listed.
  if (!text.empty()) text_ = std::u16string(text);
  ++writes_;
  ++changes_;
}

void SimClipboard::put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) {
  open_clipboard();
  std::lock_guard lock(mutex_);
  text_.reset();
  data_.clear();
  data_["PNG"].assign(png.begin(), png.end());
  data_["CF_DIB"].assign(dib.begin(), dib.end());
  ++writes_;
  ++changes_;
}

// Bypasses the fault and leaves writes_ alone, but moves changes_, so change_count() shows it
// while write_count() does not.
void SimClipboard::copy(std::u16string_view text) {
  std::lock_guard lock(mutex_);
  data_.clear();
  text_ = std::u16string(text);
  ++changes_;
}

void SimClipboard::clear() {
  std::lock_guard lock(mutex_);
  data_.clear();
  text_.reset();
  ++changes_;
}

std::uint32_t SimClipboard::change_count() {
  std::lock_guard lock(mutex_);
  return changes_;
}

std::optional<std::u16string> SimClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::vector<std::string> SimClipboard::formats() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (text_) out.push_back("CF_UNICODETEXT");
  for (const auto& [name, bytes] : data_) out.push_back(name);
  return out;
}

std::optional<std::vector<std::uint8_t>> SimClipboard::data(const std::string& format) const {
  std::lock_guard lock(mutex_);
  // Text is not held in data_, so asking for "CF_UNICODETEXT" gives nullopt even when formats()
  // lists it.
  const auto it = data_.find(format);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

int SimClipboard::write_count() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int SimClipboard::read_count() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace mirvane
