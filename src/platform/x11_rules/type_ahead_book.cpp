#include "platform/x11_rules/type_ahead_book.h"

#include <algorithm>

namespace mirvane::x11_rules {

bool TypeAheadBook::busy(bool wired) const { return !held_.empty() || replay_out_ || (wired && in_flight() > 0); }

TypeAheadBook::Held TypeAheadBook::hold(const GrabbedKey& key, std::deque<GrabbedKey>& flush) {
  flush.clear();
  held_.push_back(key);
  if (held_.size() <= kCapacity) return Held::yes;
  flush.swap(held_);
  return Held::flushed;
}

std::uint64_t TypeAheadBook::in_flight() const { return reported_ - std::max(handled_, forgotten_); }

bool TypeAheadBook::handled_through(std::uint64_t mark) const { return std::max(handled_, forgotten_) >= mark; }

std::uint64_t TypeAheadBook::ask_replay() {
  if (held_.empty()) return 0;
  replay_out_ = true;
  ++replays_asked_;
  return replays_done_ + static_cast<std::uint64_t>(replays_asked_);
}

bool TypeAheadBook::take_replay(std::deque<GrabbedKey>& out) {
  out.clear();
  if (replays_asked_ == 0) return false;
  while (!held_.empty()) {
    out.push_back(held_.front());
    held_.pop_front();
    if (out.back().press) break;
  }
  return true;
}

void TypeAheadBook::replay_served() {
  if (replays_asked_ > 0) --replays_asked_;
  replayed_through_ = reported_;
  ++replays_done_;
}

void TypeAheadBook::end_replay() { replay_out_ = replays_asked_ > 0; }

std::uint64_t TypeAheadBook::ask_release() {
  if (held_.empty() && !replay_out_) return 0;
  ++releases_asked_;
  return releases_done_ + static_cast<std::uint64_t>(releases_asked_);
}

bool TypeAheadBook::take_release(std::deque<GrabbedKey>& out) {
  out.clear();
  if (releases_asked_ == 0) return false;
  out.swap(held_);
  return true;
}

void TypeAheadBook::release_served() {
  if (releases_asked_ > 0) --releases_asked_;
  ++releases_done_;
}

void TypeAheadBook::take_all(std::deque<GrabbedKey>& out) {
  out.clear();
  out.swap(held_);
}

}  // namespace mirvane::x11_rules
