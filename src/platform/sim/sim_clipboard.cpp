#include "platform/sim/sim_clipboard.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/platform_error.h"

namespace mirvane {
namespace {

// Formats that hand out the copying program's live objects: worthless once it lost the clipboard.
bool points_at_live_objects(std::string_view format) {
  static constexpr std::array<std::string_view, 5> kNames = {"DataObject", "Embed Source", "Link Source",
                                                             "Object Descriptor", "Link Source Descriptor"};
  return std::find(kNames.begin(), kNames.end(), format) != kNames.end();
}

}  // namespace

void SimClipboard::open_clipboard() {
  if (fault_.next()) throw PlatformError("the clipboard cannot be opened");
}

std::u16string SimClipboard::text_locked() {
  if (text_ && text_delayed_) {
    text_delayed_ = false;
    ++renders_["CF_UNICODETEXT"];
  }
  return text_.value_or(std::u16string());
}

std::u16string SimClipboard::read_text() { return read_copy().text; }

ClipboardText::Copy SimClipboard::read_copy() {
  {
    std::lock_guard lock(mutex_);
    ++reads_;
  }
  open_clipboard();
  std::lock_guard lock(mutex_);
  return {text_locked(), excluded_ && !ours_};
}

void SimClipboard::put_text_locked(std::u16string_view text) {
  data_.clear();
  text_.reset();
  text_delayed_ = false;
  excluded_ = false;
  ours_ = true;
  if (!text.empty()) {
    text_ = std::u16string(text);
    if (kept_ && kept_->text == text)
      for (const auto& [name, bytes] : kept_->formats) data_[name] = Format{bytes, false};
  }
  ++writes_;
  ++changes_;
}

void SimClipboard::write_text(std::u16string_view text) {
  open_clipboard();
  std::lock_guard lock(mutex_);
  put_text_locked(text);
}

ClipboardText::Conversion SimClipboard::write_conversion(std::u16string_view converted) {
  open_clipboard();
  std::lock_guard lock(mutex_);
  Conversion result;
  if (!ours_) {
    Kept kept{text_locked(), {}};
    std::size_t total = kept.text.size() * sizeof(char16_t);
    for (const auto& [name, format] : data_) {
      if (format.delayed || points_at_live_objects(name)) continue;
      total += format.bytes.size();
      kept.formats[name] = format.bytes;
    }
    if (total > keep_limit_) {
      kept.formats.clear();
      result.formats_dropped = true;
    }
    kept_ = std::move(kept);
  }
  put_text_locked(converted);
  return result;
}

void SimClipboard::put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) {
  open_clipboard();
  std::lock_guard lock(mutex_);
  text_.reset();
  text_delayed_ = false;
  excluded_ = false;
  ours_ = true;
  data_.clear();
  data_["PNG"].bytes.assign(png.begin(), png.end());
  data_["CF_DIB"].bytes.assign(dib.begin(), dib.end());
  ++writes_;
  ++changes_;
}

void SimClipboard::copy(std::u16string_view text, std::vector<Offer> formats, bool excluded, bool text_delayed) {
  std::lock_guard lock(mutex_);
  data_.clear();
  for (Offer& offer : formats) data_[offer.format] = Format{std::move(offer.bytes), offer.delayed};
  text_ = std::u16string(text);
  text_delayed_ = text_delayed;
  excluded_ = excluded;
  ours_ = false;
  ++changes_;
}

void SimClipboard::clear() {
  std::lock_guard lock(mutex_);
  data_.clear();
  text_.reset();
  text_delayed_ = false;
  excluded_ = false;
  ours_ = false;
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
  for (const auto& [name, format] : data_) out.push_back(name);
  return out;
}

std::optional<std::vector<std::uint8_t>> SimClipboard::data(const std::string& format) const {
  std::lock_guard lock(mutex_);
  const auto it = data_.find(format);
  if (it == data_.end() || it->second.delayed) return std::nullopt;
  return it->second.bytes;
}

int SimClipboard::write_count() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int SimClipboard::read_count() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

int SimClipboard::render_count(const std::string& format) const {
  std::lock_guard lock(mutex_);
  const auto it = renders_.find(format);
  return it == renders_.end() ? 0 : it->second;
}

void SimClipboard::set_keep_limit(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  keep_limit_ = bytes;
}

}  // namespace mirvane
