/*
 * Keeps the paths of live temporaries in a fixed table that constructors fill and the signal
 * handler reads. Each slot's atomic state tells the handler whether its path is complete.
 */
#include "convert/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mirvane {
namespace {

using Char = std::filesystem::path::value_type;

// Fixed storage, so that the handler only reads memory and calls unlink.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 registered
  Char path[1024];
};
constexpr int kSlots = 8;
Slot slots[kSlots];

extern "C" void on_fatal_signal(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load() == 2) {
#if defined(_WIN32)
      _wunlink(slot.path);
#else
      ::unlink(slot.path);
#endif
    }
  }
  // The default action must be back before the raise, or the signal would come here again.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path) {
  const auto& native = path.native();
  // The terminator needs room too, so 1023 characters fit and 1024 do not; slot_ then stays -1.
  if (native.size() >= std::size(slots[0].path)) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, native.c_str(), (native.size() + 1) * sizeof(Char));
    // Stored after the copy, so a signal during it skips the half-written path.
    slots[i].state.store(2);
    slot_ = i;
    return;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  // Ends the registration alone; the file is not removed here.
  if (slot_ >= 0) slots[slot_].state.store(0);
}

void remove_temporaries_on_signals() {
  for (const int signal : {SIGINT, SIGTERM,
#if defined(_WIN32)
                           SIGBREAK
#else
                           SIGHUP
#endif
       }) {
    std::signal(signal, on_fatal_signal);
  }
}

}  // namespace mirvane
