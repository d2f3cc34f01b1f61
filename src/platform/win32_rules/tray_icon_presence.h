#pragma once

#include <cstdint>

namespace mirvane::win32_rules {

// Shell_NotifyIcon's flags as Windows numbers them.
inline constexpr std::uint32_t kNifMessage = 0x01, kNifIcon = 0x02, kNifTip = 0x04, kNifShowTip = 0x80;

// The flags of every add and modify. With NOTIFYICON_VERSION_4 the shell shows the standard
// tooltip only for an icon that carries NIF_SHOWTIP (Wine shows it either way).
constexpr std::uint32_t tray_icon_flags(bool has_icon) {
  return kNifMessage | kNifTip | kNifShowTip | (has_icon ? kNifIcon : 0);
}

enum class TrayShellCall { add, modify };

// Whether the shell has the icon, from its answers. An add can fail while the shell is busy at
// sign-in, and a busy shell may also have taken an add it reports as failed, after which every
// further add fails: so after a failed add the icon is unsure, and the next attempt (on a timer)
// modifies first. A failed modify means the icon is not there: an add answers it at once.
class TrayIconPresence {
 public:
  struct Then {
    bool add_now = false;      // call again, now with an add
    bool retry_later = false;  // start the retry timer
    bool now_shown = false;    // the icon has just appeared: set its version
  };

  TrayShellCall call() const { return state_ == State::absent ? TrayShellCall::add : TrayShellCall::modify; }

  Then answered(TrayShellCall call, bool succeeded) {
    Then then;
    if (succeeded) {
      then.now_shown = state_ != State::shown;
      state_ = State::shown;
    } else if (call == TrayShellCall::modify) {
      state_ = State::absent;
      then.add_now = true;
    } else {
      state_ = State::unsure;
      then.retry_later = true;
    }
    return then;
  }

  // Shows the image and title once: `send(call)` makes the shell call and returns its success.
  // A failed modify is followed by an add in the same update.
  template <typename Send>
  Then update(Send&& send) {
    TrayShellCall first = call();
    Then then = answered(first, send(first));
    if (!then.add_now) return then;
    Then again = answered(TrayShellCall::add, send(TrayShellCall::add));
    return again;
  }

  // The notification area was (re)created without the icon.
  void taskbar_created() { state_ = State::absent; }
  bool shown() const { return state_ == State::shown; }

 private:
  enum class State { absent, shown, unsure };
  State state_ = State::absent;
};

}  // namespace mirvane::win32_rules
