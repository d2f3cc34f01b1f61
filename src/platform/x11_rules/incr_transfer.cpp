#include "platform/x11_rules/incr_transfer.h"

#include <algorithm>

namespace mirvane::x11_rules {
namespace {

constexpr std::size_t kRequestHeader = 24;           // ChangeProperty's fixed part
constexpr std::size_t kLargestChunk = 256 * 1024;    // what a chunk is kept to
constexpr std::size_t kSmallestChunk = 1024;

}  // namespace

std::size_t property_limit(std::uint32_t maximum_request_units) {
  const std::size_t bytes = static_cast<std::size_t>(maximum_request_units) * 4;
  if (bytes <= kRequestHeader + kSmallestChunk) return kSmallestChunk;
  return std::min(bytes - kRequestHeader, kLargestChunk);
}

IncrSender::IncrSender(std::string data, std::size_t chunk_size)
    : data_(std::move(data)), chunk_size_(std::max<std::size_t>(chunk_size, 1)) {}

std::string_view IncrSender::next_chunk() {
  if (offset_ >= data_.size()) {
    done_ = true;
    return {};
  }
  const std::string_view chunk = std::string_view(data_).substr(offset_, chunk_size_);
  offset_ += chunk.size();
  return chunk;
}

IncrReceiver::IncrReceiver(std::size_t size_hint, std::size_t max_bytes) : max_bytes_(max_bytes) {
  data_.reserve(std::min(size_hint, max_bytes));
}

IncrReceiver::Step IncrReceiver::append(std::string_view chunk) {
  if (chunk.empty()) return Step::done;
  if (chunk.size() > max_bytes_ - data_.size()) {
    data_.clear();
    return Step::too_large;
  }
  data_.append(chunk);
  return Step::more;
}

}  // namespace mirvane::x11_rules
