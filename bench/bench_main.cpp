// Entry point of mirvane_bench. Benchmarks are named Family/Implementation/Corpus (for example
// Reorder/Ours/Mixed, Reorder/ICU/Mixed) and report items_per_second; after the usual table
// this prints, for each family and corpus, how many times as fast ours is as each peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Gathers throughput while the console table prints, then compares implementations once everything
// has run. ReportRuns receives runs in batches and files their rates in _rates, under family and
// corpus and then implementation; Finalize, called at the end, divides the Ours rate by each
// peer's. A group without Ours gives no ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      std::string name = run.benchmark_name();
      std::size_t a = name.find('/'), b = a == std::string::npos ? a : name.find('/', a + 1);
      if (b == std::string::npos) continue;
      std::string family = name.substr(0, a), impl = name.substr(a + 1, b - a - 1);
      // For Reorder/Ours/Mixed/0, a is 7, b is 12 and the next slash is at 18, so 18 - 12 - 1 = 5
      // characters give Mixed, without the argument. With no further slash, substr stops at the
      // end of the name.
      std::string corpus = name.substr(b + 1, name.find('/', b + 1) - b - 1);
      // With repetitions a later run overwrites the earlier one.
      _rates[{family, corpus}][impl] = rate->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (_rates.empty()) return;
    std::printf("\nThroughput of ours relative to each peer (above 1: ours is faster)\n");
    for (const auto& [key, impls] : _rates) {
      auto ours = impls.find("Ours");
      if (ours == impls.end()) continue;
      for (const auto& [impl, rate] : impls) {
        if (impl == "Ours" || rate <= 0) continue;
        std::printf("  %-10s %-14s ours / %-8s = %.2f\n", key.first.c_str(), key.second.c_str(), impl.c_str(),
                    ours->second / rate);
      }
    }
  }

 private:
  std::map<std::pair<std::string, std::string>, std::map<std::string, double>> _rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
