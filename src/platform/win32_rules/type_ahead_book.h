#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirvane::win32_rules {

// KBDLLHOOKSTRUCT flag bits and the key codes the bookkeeping needs, as Windows numbers them.
inline constexpr std::uint32_t kFlagExtended = 0x01, kFlagLowerIlInjected = 0x02, kFlagInjected = 0x10;
inline constexpr std::uint32_t kVkPacket = 0xE7;
// The scan code of the left Ctrl that Windows makes up for a right Alt on AltGr layouts.
inline constexpr std::uint32_t kAltGrCtrlScan = 0x21D;
// dwExtraInfo of a held key sent again that had none of its own (a physical key's).
inline constexpr std::uintptr_t kReplaySignature = 0x4D525652;  // "MRVR"

// One low-level key event (KBDLLHOOKSTRUCT fields), or a mouse button's (`button` 1 left, 2
// right, 3 middle, 4 and 5 the extra ones; `vk` and `scan` 0; the flags translated to the key
// flags' bits). A VK_PACKET event carries its UTF-16 unit in `scan`. Sent again with its own
// time stamp: AltGr is told from Ctrl by its left Ctrl and right Alt sharing one.
struct KeyRecord {
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;
  std::uint32_t flags = 0;
  bool down = false;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  std::uint8_t button = 0;
  std::int32_t x = 0, y = 0;  // a button's screen position
};

// The type-ahead's bookkeeping, without threads or system calls: user key events held in order
// while corrections are pending, taken out in batches to be sent again, and the batches' events
// recognised when they come back through the hook.
//
// - A batch ends at its first complete key-down and carries an id; only the report of that id
//   (handled()) ends the wait for it, and a report that comes after its time-out is ignored.
// - Events sent again keep another program's dwExtraInfo (a remapper knows its own output by
//   it), so they are recognised by a list of what was sent: key, scan code, direction, time stamp
//   and dwExtraInfo, in sending order; whatever was sent before a match and not seen was lost.
// - Key-downs handed on to the handlers but not yet handled (in flight) hold the next keys too:
//   a key's correction is queued only once its handler has run.
// - Windows makes up a left Ctrl (scan 0x21D) for every injected right Alt on AltGr layouts:
//   one arriving while a batch is out, or right after the engine's own keys (a correction lets
//   go of AltGr and presses it back), is the companion of a right Alt of ours and passes; one
//   held beside its right Alt is dropped, since sending the right Alt makes it again.
// - Mouse buttons pressed or released while keys are held, out or in flight are held behind
//   them, so that a click never overtakes the keys typed before it (nor their corrections).
// - A full buffer asks for a flush: everything held goes at once, handed to no handler (its
//   corrections would come out of place). Auto-repeats of one held key are capped.
// - Dropping what is held sends the key-ups the user's keys still owe (a key-up whose key-down
//   was not held), so that no key is left down; key-ups the system refused are owed again.
class TypeAheadBook {
 public:
  static constexpr std::size_t kCapacity = 256;
  // Room past the capacity for the events that come before the flush is sent.
  static constexpr std::size_t kFlushRoom = 64;
  static constexpr std::size_t kMaxHeldRepeats = 8;
  static constexpr std::size_t kMaxOwed = 32;
  static constexpr std::size_t kMaxBatch = kCapacity + kFlushRoom + kMaxOwed;

  enum class Verdict {
    pass,      // goes on to the application
    hold,      // swallowed, held
    swallow,   // swallowed and forgotten (an auto-repeat past the cap)
    replayed,  // one of ours, sent again: goes on
  };
  struct Seen {
    Verdict verdict = Verdict::pass;
    std::uint32_t id = 0;      // replayed: the batch id whose report is awaited, or 0
    bool hand_on = true;       // replayed: handled as the user's key (not a flush's)
    bool in_flight = false;    // pass: a key-down counted in flight until handlers_done()
  };

  struct Batch {
    std::array<KeyRecord, kMaxBatch> events{};  // as they are to be sent (dwExtraInfo included)
    std::size_t size = 0;
    std::uint32_t id = 0;  // the id to wait for, 0 when none is awaited
    std::uint32_t serial = 0;
  };
  enum class Take { next, all, flush };

  // The hook callback, for a user key event (not the engine's own). `wired`: type-ahead is on;
  // `gate()`: corrections are pending (asked only when nothing else decides).
  template <typename Gate>
  Seen on_event(const KeyRecord& e, bool wired, Gate&& gate) {
    const bool after_own = own_last_;
    own_last_ = false;
    if (const Seen sent = match_sent(e); sent.verdict == Verdict::replayed) return sent;
    if (!wired) return {};
    if (is_injected_altgr_ctrl(e) && (batch_out() || after_own)) return pass(e);
    if (size_ == 0 && !batch_out() && in_flight_ == 0 && !gate()) return pass(e);
    return hold(e);
  }
  // The mouse hook, for a button event.
  Seen on_mouse_button(const KeyRecord& e, bool wired) {
    if (const Seen sent = match_sent(e); sent.verdict == Verdict::replayed) return sent;
    if (!wired || (size_ == 0 && !batch_out() && in_flight_ == 0)) return {};
    return hold(e);
  }
  // The hook saw one of the engine's own events (a correction's, a macro's): a made-up left Ctrl
  // right after it belongs to the right Alt the engine releases or presses back.
  void own_event() { own_last_ = true; }
  // A key-down counted in flight has been handled (or was never handed on).
  void handlers_done() {
    if (in_flight_ > 0) --in_flight_;
  }
  std::size_t in_flight() const { return in_flight_; }
  // Its handlers did not report back in time: it no longer holds anything.
  void forget_in_flight() { in_flight_ = 0; }

  // Moves held events into `out`: through the first complete key-down (a high surrogate goes with
  // its pair), or everything. Key-ups still owed go first. Records them as sent; false when there
  // is nothing to send. `flush` and `all` await no report; a flush's events reach no handler.
  bool take(Take how, Batch& out);
  // After SendInput: `sent` of the batch's events were taken. The rest never come back; their
  // key-ups are owed, and their awaited key-down is not awaited.
  void on_sent(const Batch& batch, std::size_t sent);
  // The handlers of a batch's key-down ran. True when it was the one awaited.
  bool handled(std::uint32_t id);
  bool awaiting(std::uint32_t id) const { return id != 0 && awaited_ == id; }
  // The awaited report did not come: what the batch sent is no longer looked for, and what is
  // still held goes at the next take, as a flush.
  void timed_out(std::uint32_t id);
  // Forgets what is held; `out` gets the key-ups owed (sent as a flush).
  void drop_all(Batch& out);

  bool flush_requested() const { return flush_requested_; }
  // Asks for the next take to be a flush (lock, the input going to another desktop).
  void request_flush() { flush_requested_ = flush_requested_ || size_ > 0 || owed_size_ > 0; }
  // The buffer was full since the last clear (logged once by the caller).
  bool overflowed() const { return overflowed_; }
  void clear_overflowed() { overflowed_ = false; }
  std::size_t held() const { return size_; }

 private:
  static constexpr std::size_t kRing = kCapacity + kFlushRoom;
  static constexpr std::size_t kSentRing = kMaxBatch * 2;
  static constexpr std::size_t kKeys = 256 + 8;  // the key codes, then the mouse buttons
  static std::size_t key_of(const KeyRecord& e) { return e.button != 0 ? 256 + (e.button & 7) : e.vk & 0xFF; }
  struct Sent {
    KeyRecord event;
    std::uint32_t serial = 0;
    std::uint32_t id = 0;  // set on the batch's awaited key-down only
    bool hand_on = true;
  };

  static bool is_injected(const KeyRecord& e) {
    return (e.flags & kFlagInjected) && !(e.flags & kFlagLowerIlInjected);
  }
  static bool is_injected_altgr_ctrl(const KeyRecord& e);
  static bool is_high_surrogate_down(const KeyRecord& e) {
    return e.down && e.vk == kVkPacket && e.scan >= 0xD800 && e.scan <= 0xDBFF;
  }
  bool batch_out() const { return awaited_ != 0 || sent_size_ > 0; }
  Seen pass(const KeyRecord& e) {
    if (!e.down || e.button != 0) return {};
    ++in_flight_;
    return {Verdict::pass, 0, true, true};
  }
  Seen match_sent(const KeyRecord& e);
  Seen hold(const KeyRecord& e);
  void record(const KeyRecord& e, std::uint32_t serial, std::uint32_t id, bool hand_on);
  // A new batch, the key-ups still owed first.
  void begin_batch(Batch& out);
  // The i-th held event is a made-up left Ctrl held with its right Alt, which makes it again.
  bool altgr_ctrl_made_again(std::size_t i) const;
  void owe_up(const KeyRecord& e);
  std::uint32_t next_serial();

  std::array<KeyRecord, kRing> ring_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::array<std::uint8_t, 256> held_repeats_{};  // key-downs of each key held since its key-up

  std::array<Sent, kSentRing> sent_{};
  std::size_t sent_head_ = 0;
  std::size_t sent_size_ = 0;

  std::array<KeyRecord, kMaxOwed> owed_{};
  std::size_t owed_size_ = 0;

  std::size_t in_flight_ = 0;
  std::uint32_t serial_ = 0;
  std::uint32_t awaited_ = 0;
  bool flush_requested_ = false;
  bool own_last_ = false;
  bool overflowed_ = false;
};

}  // namespace mirvane::win32_rules
