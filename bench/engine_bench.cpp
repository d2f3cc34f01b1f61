// The key-down handler's latency on the hook thread, on the simulated desktop: one Hebrew key,
// and the tenth Arabic letter of a word (the whole word shaped). Each key is timed by itself and
// the counters give percentiles in microseconds and the heap allocations made on the hook
// thread per key. "log:0" raises the log threshold above WARNING, to tell the engine's own cost
// from that of writing its log lines. A Hebrew key queues its Left for an idle worker, so its
// figure includes waking that thread; "HebrewKeySystemClock" does so through a real event.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/logging.h"
#include "engine/typing_engine.h"
#include "platform/sim/sim_desktop.h"
#include "base/system_clock.h"
#include "settings/shaper_manager.h"
#include "text/utf.h"

namespace {

// Allocations counted on the thread that sets tl_counting.
thread_local bool tl_counting = false;
thread_local std::size_t tl_allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (tl_counting) ++tl_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace mirvane {
namespace {

std::string data_dir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));  // the data directory is beside the executable
}

// The engine wired on the simulated desktop, interacting with a target window under a Hebrew
// layout; the benchmark's thread is the clock's driver and plays the hook thread.
struct BenchRig {
  SimDesktop desk;
  Settings settings;
  ShaperSlots shapers;
  AppLists lists;
  KeyboardLayoutState layouts;
  ShaperManager shaper_manager{settings, shapers, data_dir()};
  TypingEngine engine{desk.hook(), desk.hook(), desk.mouse(), desk.clock(),
                      settings,    shapers,           lists,       layouts};

  BenchRig() {
    shaper_manager.build_initial();
    engine.hook_combination_keys();
    desk.window("photoshop");
    desk.layout(0x40d);
    layouts.current_keyboard_layout.set(std::string("0x40d"));
    engine.running_status = true;
    engine.to_interact = true;
  }
  ~BenchRig() { desk.stop(); }
};

// Standard error to /dev/null while it lives (the log writes every line there).
struct QuietStderr {
  int saved = dup(STDERR_FILENO);
  QuietStderr() {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStderr() {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
};

struct Samples {
  std::vector<double> micros;
  std::size_t allocations = 0;

  void report(benchmark::State& state) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["allocs_per_key"] = static_cast<double>(allocations) / static_cast<double>(micros.size());
  }
};

// Times one on_press and counts its allocations.
void timed_press(benchmark::State& state, TypingEngine& engine, const KeyEvent& key, Samples& samples) {
  tl_allocations = 0;
  tl_counting = true;
  const auto start = std::chrono::steady_clock::now();
  engine.on_press(key);
  const auto end = std::chrono::steady_clock::now();
  tl_counting = false;
  const double seconds = std::chrono::duration<double>(end - start).count();
  state.SetIterationTime(seconds);
  samples.micros.push_back(seconds * 1e6);
  samples.allocations += tl_allocations;
}

void with_log_mode(benchmark::State& state, const std::function<void()>& body) {
  QuietStderr quiet;
  const LogLevel previous = log_threshold();
  if (state.range(0) == 0) set_log_threshold(static_cast<LogLevel>(100));
  body();
  set_log_threshold(previous);
}

void BM_OnPressHebrewKey(benchmark::State& state) {
  with_log_mode(state, [&] {
    BenchRig rig;
    const KeyEvent key = key_event_for("\u05e9");
    Samples samples;
    samples.micros.reserve(1 << 20);
    for (auto _ : state) {
      timed_press(state, rig.engine, key, samples);
      rig.desk.clock().sleep_for(Clock::Millis(40));  // the worker sends the queued Left
    }
    samples.report(state);
  });
}

// The same key with the worker on real time and a real thread (the system clock), as in the
// product: the idle worker is woken through a real event. Slow to run (40 ms per key).
void BM_OnPressHebrewKeySystemClock(benchmark::State& state) {
  with_log_mode(state, [&] {
    SimDesktop desk;
    SystemClock clock;
    Settings settings;
    ShaperSlots shapers;
    AppLists lists;
    KeyboardLayoutState layouts;
    ShaperManager shaper_manager(settings, shapers, data_dir());
    shaper_manager.build_initial();
    desk.window("photoshop");
    desk.layout(0x40d);
    Samples samples;
    {
      TypingEngine engine(desk.hook(), desk.hook(), desk.mouse(), clock, settings, shapers, lists, layouts);
      engine.hook_combination_keys();
      engine.running_status = true;
      engine.to_interact = true;
      const KeyEvent key = key_event_for("\u05e9");
      for (auto _ : state) {
        timed_press(state, engine, key, samples);
        clock.sleep_for(Clock::Millis(40));
      }
    }
    samples.report(state);
  });
}

void BM_OnPressArabicTenthLetter(benchmark::State& state) {
  with_log_mode(state, [&] {
    BenchRig rig;
    rig.desk.layout(0x401);
    rig.layouts.current_keyboard_layout.set(std::string("0x401"));
    const std::u32string letters = U"\u0645\u0633\u062a\u0634\u0641\u064a\u0627\u062a\u0647\u0645";
    std::vector<KeyEvent> word;
    for (const char32_t c : letters) word.push_back(key_event_for(u32_to_utf8(std::u32string_view(&c, 1))));
    Samples samples;
    samples.micros.reserve(1 << 20);
    for (auto _ : state) {
      state.PauseTiming();
      rig.engine.on_press(key_event_for("space"));  // ends the previous word
      for (std::size_t i = 0; i + 1 < word.size(); ++i) rig.engine.on_press(word[i]);
      state.ResumeTiming();
      timed_press(state, rig.engine, word.back(), samples);
      state.PauseTiming();
      rig.desk.clock().sleep_for(Clock::Millis(11 * 40));
      state.ResumeTiming();
    }
    samples.report(state);
    // Of those, what shaping the word allocates by itself.
    const auto shaper = rig.shapers.arabic_reshaper_continuous_writing.load();
    tl_allocations = 0;
    tl_counting = true;
    benchmark::DoNotOptimize(shaper->reshape(letters));
    tl_counting = false;
    state.counters["shaper_allocs"] = static_cast<double>(tl_allocations);
  });
}

BENCHMARK(BM_OnPressHebrewKey)->Name("EngineOnPress/HebrewKey")->ArgName("log")->Arg(1)->Arg(0)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_OnPressHebrewKeySystemClock)
    ->Name("EngineOnPress/HebrewKeySystemClock")
    ->ArgName("log")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(500);
BENCHMARK(BM_OnPressArabicTenthLetter)
    ->Name("EngineOnPress/ArabicTenthLetter")
    ->ArgName("log")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(5000);

}  // namespace
}  // namespace mirvane
