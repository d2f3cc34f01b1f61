#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace mirvane::x11_rules {

// One event of a grabbed keyboard, as it is to be passed on: its keycode and direction, and the
// XKB state it came with (which names the key when it is passed on later).
struct GrabbedKey {
  std::uint8_t keycode = 0;
  bool press = false;
  bool repeat = false;
  std::uint8_t base_mods = 0, latched_mods = 0, locked_mods = 0;
  std::int16_t base_group = 0, latched_group = 0;
  std::uint8_t locked_group = 0;
};

// The type-ahead's bookkeeping for the grabbed keyboards, without threads or X calls: events
// held in order while corrections are pending, handed out again through the first key-down (a
// replay) or all at once (a release), and the reported key-downs counted until handled.
//
// - An event is held while anything is held, a replay is out, or a key-down reported to the
//   handlers is in flight (not yet handled: its correction is queued only once they have run);
//   otherwise the gate (the engine's corrections pending) decides. Without type-ahead wired,
//   nothing replays, so keys in flight hold nothing then.
// - A replay first waits for the key-downs in flight (their corrections go first), and ends once
//   the key-down it passed on has been handled.
// - Reports and their handling are counted from the start; the handlers run in report order. A
//   wait that gives up forgets the keys in flight then; a report that comes after it counts for
//   its own key, never for a later one, so the count never stays off.
// - Full at kCapacity, the next event goes with everything held, at once and in order, to no
//   handler (their corrections would come out of place): none overtakes another, and no key-up
//   goes before its held key-down (which would leave the key down).
//
// The forwarding loop calls hold(), reported(), take_replay() / replay_served() and
// take_release() / release_served(); the threads that replay or release call the rest. One
// lock guards it all.
class TypeAheadBook {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Whether a grabbed event is held whatever the gate says; `wired`: type-ahead is on.
  bool busy(bool wired) const;
  enum class Held { yes, flushed };
  // Holds it; when full, `flush` gets everything held and it, to be passed on to no handler.
  Held hold(const GrabbedKey& key, std::deque<GrabbedKey>& flush);
  std::size_t held() const { return held_.size(); }

  // A key-down went to the handlers / their work for one was done.
  void reported() { ++reported_; }
  void handled() { ++handled_; }
  std::uint64_t handled_count() const { return handled_; }
  // Key-downs reported and neither handled nor forgotten.
  std::uint64_t in_flight() const;
  // Whether every key-down reported up to `mark` (a reported_count()) was handled or forgotten.
  bool handled_through(std::uint64_t mark) const;
  std::uint64_t reported_count() const { return reported_; }
  // A wait for them gave up: the key-downs in flight now hold nothing more.
  void forget_in_flight() { forgotten_ = reported_; }

  // A replay: asked for (a ticket, 0 when nothing is held), served by the loop, over.
  std::uint64_t ask_replay();
  // The loop: the events of the next replay asked for, through its first key-down; false when
  // none is asked for. Once they are passed on (their key-down reported), replay_served().
  bool take_replay(std::deque<GrabbedKey>& out);
  void replay_served();
  bool replay_served(std::uint64_t ticket) const { return replays_done_ >= ticket; }
  // The key-downs to wait for once the replay is served (a reported_count()).
  std::uint64_t replayed_through() const { return replayed_through_; }
  void end_replay();

  // A release: everything held goes at once. Asked for (a ticket, 0 when nothing is held or out).
  std::uint64_t ask_release();
  bool take_release(std::deque<GrabbedKey>& out);
  void release_served();
  bool release_served(std::uint64_t ticket) const { return releases_done_ >= ticket; }
  // The grab ends: everything held, in order, goes now.
  void take_all(std::deque<GrabbedKey>& out);

 private:
  std::deque<GrabbedKey> held_;
  std::uint64_t reported_ = 0, handled_ = 0;
  std::uint64_t forgotten_ = 0;  // the key-downs reported up to here are in flight no longer
  int replays_asked_ = 0, releases_asked_ = 0;
  std::uint64_t replays_done_ = 0, releases_done_ = 0;
  std::uint64_t replayed_through_ = 0;
  bool replay_out_ = false;
};

}  // namespace mirvane::x11_rules
