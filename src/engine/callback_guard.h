#pragma once

#include <exception>

#include "base/logging.h"
#include "base/clock.h"

namespace mirvane {

// The boundary of every callback the platform calls into the engine: nothing escapes it except
// the virtual clock's shutdown, which ends the calling thread.
template <typename F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log_warning(e.what());
  } catch (const ClockShutdown&) {
    throw;
  } catch (...) {
    log_warning("unknown error");
  }
}

}  // namespace mirvane
