/*
 * Implements the clock on the standard library and the system's local time conversion. now() uses
 * the steady clock, so intervals survive changes of the wall time, while local_time() uses the
 * system clock for readable stamps. Threads run detached and report escaping exceptions to the
 * log.
 */
#include "base/system_clock.h"

#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

#include "base/logging.h"

namespace mirvane {
namespace {

// An auto-reset event: a set() before wait() is remembered, and wait() consumes it. Several sets
// before one wait release it only once.
class SystemEvent final : public ClockEvent {
 public:
  void set() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    // Notified after unlocking, so the woken thread need not block on the mutex.
    cv_.notify_one();
  }
  void wait() override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace

Clock::Millis SystemClock::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

LocalDateTime SystemClock::local_time() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &seconds);
#else
  localtime_r(&seconds, &tm);
#endif
  // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

void SystemClock::sleep_for(Millis duration) { std::this_thread::sleep_for(duration); }

std::unique_ptr<ClockEvent> SystemClock::make_event() { return std::make_unique<SystemEvent>(); }

void SystemClock::spawn(std::string name, std::function<void()> body) {
  std::thread([name = std::move(name), body = std::move(body)] {
    // An exception leaving a std::thread's function would end the process.
    try {
      body();
    } catch (const std::exception& e) {
      log_warning(name + " thread error: " + e.what());
    } catch (...) {
      log_warning(name + " thread error");
    }
  }).detach();
}

}  // namespace mirvane
