#pragma once

#include <string_view>

namespace mirvane {

// The second key synthesizer, used by the line macros and for the lam-alef ligature. Keys are
// named as for KeyboardHook::tap; modifiers are "shift" and "alt_l". Whether its key-downs are
// reported to the key-down handler is the implementation's choice, except that a character sent
// with press()/release() is never handled as a new user key. Failures throw PlatformError.
class MacroSender {
 public:
  virtual ~MacroSender() = default;
  virtual void press(std::string_view key) = 0;
  virtual void release(std::string_view key) = 0;
  virtual void hold_down(std::string_view modifier) = 0;
  virtual void hold_up(std::string_view modifier) = 0;

  // Keeps a modifier down for the scope's lifetime.
  class Hold {
   public:
    Hold(MacroSender& sender, std::string_view modifier) : sender_(sender), modifier_(modifier) {
      sender_.hold_down(modifier_);
    }
    ~Hold() {
      try {
        sender_.hold_up(modifier_);
      } catch (...) {
        // A release that fails leaves nothing to undo; the macro's own scope logs failures.
      }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    MacroSender& sender_;
    std::string_view modifier_;
  };
};

}  // namespace mirvane
