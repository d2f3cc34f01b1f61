#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvane::x11_rules {

// Selection transfers larger than one property change can carry go by INCR: the owner answers
// with a property of type INCR holding a size hint, then writes the data in chunks, each after
// the requestor deleted the previous one, ending with an empty chunk.

// The largest property one ChangeProperty request may carry, from the server's maximum request
// length (in 4-byte units), less the request's header; kept well under it so that a server
// with a very large limit still sees chunks of a sensible size.
std::size_t property_limit(std::uint32_t maximum_request_units);

// The owner's side of one INCR transfer.
class IncrSender {
 public:
  IncrSender(std::string data, std::size_t chunk_size);
  // The next chunk to write: non-empty pieces in order, then one empty chunk that ends the
  // transfer. Not after done().
  std::string_view next_chunk();
  // The ending empty chunk has been handed out.
  bool done() const { return done_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::string data_;
  std::size_t chunk_size_;
  std::size_t offset_ = 0;
  bool done_ = false;
};

// The requestor's side: chunks are appended until the empty one, within a bound so that a
// misbehaving owner cannot fill the memory.
class IncrReceiver {
 public:
  enum class Step { more, done, too_large };
  IncrReceiver(std::size_t size_hint, std::size_t max_bytes);
  Step append(std::string_view chunk);
  std::string take() { return std::move(data_); }

 private:
  std::string data_;
  std::size_t max_bytes_;
};

}  // namespace mirvane::x11_rules
