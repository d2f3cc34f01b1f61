#pragma once

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "platform/x11/xcb_connection.h"
#include "platform/x11/xkb_keyboard.h"
#include "platform/x11_rules/capture_gate.h"
#include "platform/x11_rules/key_names.h"
#include "platform/x11_rules/type_ahead_book.h"

namespace mirvane::x11 {

// One key-down as the loop reports it.
struct SeenKey {
  std::string name;                   // as KeyEvent names it
  x11_rules::Keysym base = 0;         // unshifted, first group (a swap's: its target)
  x11_rules::ModifierKinds held = 0;  // the modifier kinds down with it
  bool repeat = false;
};

// The X11 key machinery: observe always, capture only while needed.
//
// A thread of its own, with its own connection, sees every key as an XInput2 raw event on the
// root window; the event's source device tells a physical keyboard from the server's XTEST
// keyboard, through which our own keys come. Keys are named with libxkbcommon from the core
// keyboard's keymap and state. While the client wants capture, the loop grabs the physical
// slave keyboards with XIGrabDevice: their keys then reach only us, and the loop passes each one
// on through XTEST at once, keycode unchanged (so XKB groups and group switching go on
// working), swallowing or replacing the key-downs the client routes so, and holding keys for
// type-ahead. New keyboards are grabbed as they appear.
//
// A grab is a hazard: if we stop answering, the keyboard is dead. So the loop does nothing but
// read, forward and report; and when the client leaves a reported key unhandled for
// x11_rules::CaptureGate::kStallLimit, or while the screen saver is on (MIT-SCREEN-SAVER: the
// lock screen and what comes before it, so that no correction is typed into a password field),
// the grab is dropped (keys still down are released on the XTEST keyboard, held keys passed on).
//
// Threads: the Client's functions run on the loop thread and must not block; handled(),
// set_type_ahead(), replay_next() and release_all() come from any other thread.
class KeyCaptureLoop {
 public:
  struct Route {
    enum class Kind { pass, swallow, replace };
    Kind kind = Kind::pass;
    x11_rules::Keysym replacement = 0;
  };
  class Client {
   public:
    virtual ~Client() = default;
    virtual bool wants_capture() = 0;
    // What becomes of a grabbed key-down whose base keysym is a key word.
    virtual Route route(x11_rules::Keysym base) = 0;
    // A key-down that has reached the application, or was swallowed: one piece of work, for
    // which the client calls handled() once it is done.
    virtual void key_down(SeenKey key, bool swallowed) = 0;
  };

  KeyCaptureLoop(Clock& clock, Client& client);
  ~KeyCaptureLoop();
  KeyCaptureLoop(const KeyCaptureLoop&) = delete;
  KeyCaptureLoop& operator=(const KeyCaptureLoop&) = delete;

  void start();
  void stop();
  // The client finished one reported key-down.
  void handled();

  // Type-ahead (grabbed keyboards only): events held while `should_hold` says so, and while
  // anything is held or replayed or a reported key-down is not yet handled. replay_next waits
  // for the key-downs reported before (when their corrections are then pending it returns true
  // at once), passes the held events on through the first key-down and returns once the client
  // has handled it; release_all passes everything on. When the buffer is full, the next event
  // goes with everything held at once, reported to no handler.
  void set_type_ahead(std::function<bool()> should_hold, std::function<void()> on_held);
  bool replay_next();
  void release_all();

  bool capturing() const { return grabbed_now_.load(); }
  x11_rules::ModifierKinds held_kinds() const { return held_kinds_.load(); }

 private:
  using GrabbedKey = x11_rules::GrabbedKey;

  void loop_body();
  void select_events();
  std::vector<xcb_input_device_id_t> read_devices();
  bool from_xtest(xcb_input_device_id_t source) const;
  void take_grab();
  void release_grab() noexcept;
  void send(xcb_keycode_t keycode, bool press);
  void track_modifier(xcb_keycode_t keycode, bool press);
  void report(xcb_keycode_t keycode, std::string name, x11_rules::Keysym base, bool repeat, bool swallowed);
  void on_event(const xcb_generic_event_t& event);
  void on_raw_key(const void* event, bool press);
  void on_grabbed_key(const void* event, bool press);
  bool hold(const GrabbedKey& key);
  void serve_type_ahead();
  // `hand_on`: a key-down is routed and reported; else it goes as it is (the caller flushes).
  void pass_on(const GrabbedKey& key, bool hand_on = true);
  xcb_keycode_t keycode_of(x11_rules::Keysym keysym);
  void check_lock(Clock::Millis now);
  void update_gate();
  void wake();

  Clock& clock_;
  Client& client_;
  std::thread thread_;
  std::once_flag started_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> grabbed_now_{false};
  std::atomic<x11_rules::ModifierKinds> held_kinds_{0};
  int wake_fd_ = -1;  // an eventfd the loop polls beside the connection

  // The gate's functions are guarded by gate_mutex_; the type-ahead's books (the client's
  // progress included) by book_mutex_. The two are never held together.
  std::mutex gate_mutex_;
  std::function<bool()> should_hold_;
  std::function<void()> on_held_;
  std::atomic<bool> wired_{false};  // should_hold_ is set
  std::mutex book_mutex_;
  std::condition_variable book_cv_;  // a replay or release served, a key-down handled
  x11_rules::TypeAheadBook book_;

  // The loop thread only.
  std::unique_ptr<XcbConnection> connection_;
  std::unique_ptr<XkbKeyboard> keyboard_;
  std::uint8_t xi_opcode_ = 0;
  std::vector<xcb_input_device_id_t> xtest_devices_, grabbed_;
  x11_rules::CaptureGate gate_;
  bool has_saver_ = false;
  Clock::Millis saver_checked_{-1000};
  std::uint64_t handled_seen_ = 0;
  std::array<std::uint8_t, 256> down_{};        // keycodes we forwarded as down
  std::array<xcb_keycode_t, 256> swallowed_{};  // 0, the key itself (swallowed) or its replacement
  std::array<x11_rules::ModifierKinds, 256> kind_of_{};
};

}  // namespace mirvane::x11
