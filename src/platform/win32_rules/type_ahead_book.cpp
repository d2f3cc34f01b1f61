#include "platform/win32_rules/type_ahead_book.h"

#include "platform/win32_rules/held_modifiers.h"

namespace mirvane::win32_rules {
namespace {

bool same_event(const KeyRecord& a, const KeyRecord& b) {
  // Not by a button's position: sent in the system's absolute units, it may come back a pixel off.
  return a.vk == b.vk && a.scan == b.scan && a.button == b.button && a.down == b.down && a.time == b.time &&
         a.extra_info == b.extra_info;
}

// Another program's mark stays on its keys; a key without one gets ours.
KeyRecord as_sent(KeyRecord e) {
  if (!(e.flags & kFlagInjected) || e.extra_info == 0) e.extra_info = kReplaySignature;
  e.flags |= kFlagInjected;
  return e;
}

// Serials count up and wrap; `a` is at or before `b`.
bool not_after(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) <= 0; }

}  // namespace

bool TypeAheadBook::is_injected_altgr_ctrl(const KeyRecord& e) {
  return is_injected(e) && e.vk == kVkLeftCtrl && e.scan == kAltGrCtrlScan;
}

std::uint32_t TypeAheadBook::next_serial() {
  serial_ = serial_ % 0x7FFFFFFF + 1;  // never 0, and it fits a message's 31 bits
  return serial_;
}

TypeAheadBook::Seen TypeAheadBook::match_sent(const KeyRecord& e) {
  if (!is_injected(e)) return {};
  for (std::size_t i = 0; i < sent_size_; ++i) {
    const Sent& s = sent_[(sent_head_ + i) % kSentRing];
    if (!same_event(s.event, e)) continue;
    const Seen seen{Verdict::replayed, s.id, s.hand_on, false};
    // Sent in this order: what came before it and was not seen was lost on the way.
    sent_head_ = (sent_head_ + i + 1) % kSentRing;
    sent_size_ -= i + 1;
    return seen;
  }
  // One of ours that came after its time-out: the user's key still, held no second time.
  if (e.extra_info == kReplaySignature) return {Verdict::replayed, 0, true, false};
  return {};
}

TypeAheadBook::Seen TypeAheadBook::hold(const KeyRecord& e) {
  const std::size_t key = e.vk & 0xFF;
  if (e.vk != kVkPacket && e.button == 0) {
    if (!e.down) {
      held_repeats_[key] = 0;
    } else if (held_repeats_[key] > kMaxHeldRepeats) {
      return {Verdict::swallow};
    } else {
      ++held_repeats_[key];
    }
  }
  if (size_ == kRing) {
    overflowed_ = true;  // not even the flush room left: the last resort is to let it pass
    return pass(e);
  }
  if (size_ >= kCapacity) flush_requested_ = overflowed_ = true;
  ring_[(head_ + size_) % kRing] = e;
  ++size_;
  return {Verdict::hold};
}

void TypeAheadBook::record(const KeyRecord& e, std::uint32_t serial, std::uint32_t id, bool hand_on) {
  if (sent_size_ == kSentRing) {  // the oldest was lost long ago
    sent_head_ = (sent_head_ + 1) % kSentRing;
    --sent_size_;
  }
  sent_[(sent_head_ + sent_size_) % kSentRing] = {e, serial, id, hand_on};
  ++sent_size_;
}

void TypeAheadBook::begin_batch(Batch& out) {
  out.size = 0;
  out.id = 0;
  out.serial = next_serial();
  for (std::size_t i = 0; i < owed_size_; ++i) {
    out.events[out.size++] = owed_[i];
    record(owed_[i], out.serial, 0, false);
  }
  owed_size_ = 0;
}

bool TypeAheadBook::altgr_ctrl_made_again(std::size_t i) const {
  const KeyRecord& e = ring_[(head_ + i) % kRing];
  if (!is_injected_altgr_ctrl(e) || i + 1 >= size_) return false;
  const KeyRecord& next = ring_[(head_ + i + 1) % kRing];
  return next.vk == kVkRightAlt && next.down == e.down && next.time == e.time;
}

bool TypeAheadBook::take(Take how, Batch& out) {
  if (flush_requested_) how = Take::flush;
  flush_requested_ = false;
  begin_batch(out);
  const bool hand_on = how != Take::flush;
  while (size_ > 0) {
    const bool made_again = altgr_ctrl_made_again(0);
    const KeyRecord e = ring_[head_];
    head_ = (head_ + 1) % kRing;
    --size_;
    if (e.down && e.vk != kVkPacket && e.button == 0 && held_repeats_[e.vk & 0xFF] > 0) --held_repeats_[e.vk & 0xFF];
    if (made_again) continue;
    const KeyRecord sent = as_sent(e);
    const bool last = how == Take::next && e.down && e.button == 0 && !is_high_surrogate_down(e);
    record(sent, out.serial, last ? out.serial : 0, hand_on);
    out.events[out.size++] = sent;
    if (last) {
      out.id = awaited_ = out.serial;
      break;
    }
  }
  return out.size > 0;
}

void TypeAheadBook::owe_up(const KeyRecord& e) {
  if (owed_size_ < kMaxOwed) owed_[owed_size_++] = e;
}

void TypeAheadBook::on_sent(const Batch& batch, std::size_t sent) {
  if (sent >= batch.size) return;
  // Nothing was recorded after the batch, so what was not sent is the end of the list.
  const std::size_t lost = batch.size - sent;
  sent_size_ -= lost < sent_size_ ? lost : sent_size_;
  if (batch.id != 0 && awaited_ == batch.id) awaited_ = 0;
  std::array<bool, kKeys> down{};
  for (std::size_t i = sent; i < batch.size; ++i) {
    const KeyRecord& e = batch.events[i];
    if (e.vk == kVkPacket) continue;
    if (e.down)
      down[key_of(e)] = true;
    else if (!down[key_of(e)])
      owe_up(e);
  }
}

bool TypeAheadBook::handled(std::uint32_t id) {
  if (id == 0 || id != awaited_) return false;  // a late report: its wait is over
  awaited_ = 0;
  return true;
}

void TypeAheadBook::timed_out(std::uint32_t id) {
  if (awaited_ == id) awaited_ = 0;
  // A stall longer than the slowest handler, or a key the system did not pass on (a window of
  // higher integrity in front): the rest would wait as long, each. They go at once instead.
  request_flush();
  while (sent_size_ > 0 && not_after(sent_[sent_head_].serial, id)) {
    sent_head_ = (sent_head_ + 1) % kSentRing;
    --sent_size_;
  }
}

void TypeAheadBook::drop_all(Batch& out) {
  begin_batch(out);
  std::array<bool, kKeys> down_held{};
  for (std::size_t i = 0; i < size_; ++i) {
    const KeyRecord& e = ring_[(head_ + i) % kRing];
    if (e.vk == kVkPacket) continue;
    const std::size_t key = key_of(e);
    if (e.down) {
      down_held[key] = true;
      continue;
    }
    if (down_held[key]) {
      down_held[key] = false;  // its key-down goes too
      continue;
    }
    if (altgr_ctrl_made_again(i)) continue;
    const KeyRecord sent = as_sent(e);
    record(sent, out.serial, 0, false);
    out.events[out.size++] = sent;
  }
  head_ = size_ = 0;
  held_repeats_.fill(0);
  flush_requested_ = false;
}

}  // namespace mirvane::win32_rules
