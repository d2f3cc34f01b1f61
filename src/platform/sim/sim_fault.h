#pragma once

#include <mutex>
#include <optional>

namespace mirvane {

// A failure a test arranges for a simulated service: after `succeed_first` calls that work,
// `failures` calls fail (-1: every later call), then calls work again. A failing call throws
// PlatformError; with `halfway` it first does half of its work (half a text typed, a key
// pressed but not released), as an injection the system stops midway does.
struct SimFault {
  int succeed_first = 0;
  int failures = -1;
  bool halfway = false;
};

// Counts the calls of one service against its fault. Any thread.
class SimFaultSwitch {
 public:
  // Arms (or with nullopt disarms) the fault; counting starts afresh.
  void set(std::optional<SimFault> fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    calls_ = 0;
  }
  // Counts one call; returns the fault when this call is to fail.
  std::optional<SimFault> next() {
    std::lock_guard lock(mutex_);
    if (!fault_) return std::nullopt;
    const int n = calls_++;
    if (n < fault_->succeed_first) return std::nullopt;
    if (fault_->failures >= 0 && n >= fault_->succeed_first + fault_->failures) return std::nullopt;
    return fault_;
  }

 private:
  std::mutex mutex_;
  std::optional<SimFault> fault_;
  int calls_ = 0;
};

}  // namespace mirvane
