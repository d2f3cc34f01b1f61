#pragma once

#include "platform/macro_sender.h"
#include "platform/x11/xtest_injector.h"

namespace mirvane::x11 {

// MacroSender through XTEST. Its keys come from the XTEST keyboard, so the keyboard hook never
// reports them. Any thread.
class X11MacroSender final : public MacroSender {
 public:
  explicit X11MacroSender(XTestInjector& injector) : injector_(injector) {}
  void press(std::string_view key) override { injector_.press(key, true); }
  void release(std::string_view key) override { injector_.press(key, false); }
  void hold_down(std::string_view modifier) override { injector_.press(modifier, true); }
  void hold_up(std::string_view modifier) override { injector_.press(modifier, false); }

 private:
  XTestInjector& injector_;
};

}  // namespace mirvane::x11
